#include "plat/SystemError.h"

#include <cerrno>
#include <cstring>

namespace plat {

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return "geen toegang";
    case EROFS:
        return "alleen-lezen bestandssysteem";
    case ENOSPC:
        return "schijf vol";
    case EDQUOT:
        return "schijfquotum bereikt";
    case ENOENT:
        return "bestand of folder bestaat niet";
    case EEXIST:
        return "bestaat al";
    case ENOTDIR:
        return "is geen folder";
    case EISDIR:
        return "is een folder";
    case ENOTEMPTY:
        return "folder is niet leeg";
    case EBUSY:
    case ETXTBSY:
        return "in gebruik";
    case EIO:
        return "lees- of schrijffout van het apparaat";
    case ENAMETOOLONG:
        return "naam te lang";
    case ELOOP:
        return "te veel symbolische koppelingen";
    case EXDEV:
        return "ligt op een ander bestandssysteem";
    case EMFILE:
    case ENFILE:
        return "te veel geopende bestanden";
    default:
        return std::strerror(errorNumber);
    }
}

std::string SystemErrorText(const std::error_code& error) {
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return SystemErrorText(error.value());
    return error.message();
}

} // namespace plat
