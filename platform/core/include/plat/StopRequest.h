// The process's request to stop a long piece of work: set by whoever decides
// to stop (a button, a signal handler), read by the work at its safe points.
// Setting and clearing are async-signal-safe: the request is a lock-free
// atomic flag.
#pragma once

namespace plat {

void RequestStop() noexcept;
void ClearStopRequest() noexcept;
bool StopRequested() noexcept;

} // namespace plat
