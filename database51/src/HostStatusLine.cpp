#include "db51/HostStatusLine.h"

namespace db51 {
namespace {

TStatusLineAbstract* hostStatusLine = nullptr;

} // namespace

TStatusLineAbstract* HostStatusLine() {
    return hostStatusLine;
}

TStatusLineAbstract* SetHostStatusLine(TStatusLineAbstract* statusLine) {
    TStatusLineAbstract* previous = hostStatusLine;
    hostStatusLine = statusLine;
    return previous;
}

} // namespace db51
