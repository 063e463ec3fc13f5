/*
 * Keeps one process-wide pointer to the current printer, which it does not own. SetPrinter swaps
 * it and returns the previous one so a caller can restore it; Printer throws when none is set.
 */
#include "appc/PrintDevice.h"

#include "plat/Exceptions.h"

namespace appc {

namespace {

TPrinterDevice*& CurrentPrinter() {
    static TPrinterDevice* printer = nullptr;
    return printer;
}

} // namespace

TPrinterDevice& Printer() {
    if (!CurrentPrinter())
        throw plat::Exception("There is no printer installed");
    return *CurrentPrinter();
}

bool HasPrinter() {
    return CurrentPrinter() != nullptr;
}

TPrinterDevice* SetPrinter(TPrinterDevice* printer) {
    TPrinterDevice* previous = CurrentPrinter();
    CurrentPrinter() = printer;
    return previous;
}

} // namespace appc
