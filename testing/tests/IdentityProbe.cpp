// Linked with one deliverable's start-up unit in a test library: it exports the
// identity values that unit set, so that a test can load it and read them.
#include "qarn/L_Identity.h"

extern "C" __attribute__((visibility("default"))) const char* QarnProbeVersionText() {
    return qarn::Identity().VersionText.c_str();
}

extern "C" __attribute__((visibility("default"))) int QarnProbeProductNumber() {
    return qarn::Identity().ProductNumber;
}
