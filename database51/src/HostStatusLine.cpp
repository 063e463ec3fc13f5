/*
 * Holds one process-wide status line pointer; SetHostStatusLine swaps it and returns the previous
 * one so a caller can restore it.
 */
#include "db51/HostStatusLine.h"

namespace db51 {
namespace {

TStatusLineAbstract* CurrentStatusLine = nullptr;

} // namespace

TStatusLineAbstract* HostStatusLine() {
    return CurrentStatusLine;
}

TStatusLineAbstract* SetHostStatusLine(TStatusLineAbstract* statusLine) {
    TStatusLineAbstract* previous = CurrentStatusLine;
    CurrentStatusLine = statusLine;
    return previous;
}

} // namespace db51
