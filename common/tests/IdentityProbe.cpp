// Test builds link this into every deliverable: it exports the deliverable's
// own identity values so that a test can load the library and read them.
#include "qarn/L_Identity.h"

extern "C" __attribute__((visibility("default"))) const char* QarnProbeVersionText() {
    return qarn::Identity().VersionText.c_str();
}

extern "C" __attribute__((visibility("default"))) int QarnProbeProductNumber() {
    return qarn::Identity().ProductNumber;
}
