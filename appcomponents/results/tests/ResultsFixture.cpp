// The reader script of the results tests and the entry the client plug-in's
// result reader calls in the test program.
#include "ResultsFixture.h"

namespace resultstest {

TReaderScript& ReaderScript() {
    static TReaderScript script;
    return script;
}

} // namespace resultstest

extern "C" __attribute__((visibility("default"))) bool
ZtcReaderCall(const char* what, std::int32_t id, std::int16_t* levels, int count, bool flag,
              std::int32_t* correction) {
    resultstest::TReaderScript& script = resultstest::ReaderScript();
    script.Calls.push_back(std::string(what) + " " + std::to_string(id));
    return script.Answer && script.Answer(what, id, levels, count, flag, correction);
}
