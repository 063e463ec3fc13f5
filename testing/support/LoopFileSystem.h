// A small file system of a given kind (ext4 with small inodes, FAT32,
// exFAT...) made in a loop file and mounted for one test, unmounted and
// removed when the test is done. Mounted by the kernel's driver, or, where
// the kernel has none, by a FUSE driver given (on the image file, else on a
// loop device). Only root may mount one, and only where the machine has the
// maker of that file system and a driver for it: elsewhere Mounted() is
// false and Why() says what was missing.
#pragma once

#include "ScratchDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

class TLoopFileSystem {
public:
    // make: the command that makes the file system in the image file named
    // after it, e.g. "mkfs.ext4 -q -I 128"; sizeMiB: the image's size; fuse:
    // a FUSE driver's command, taking the image (or device) and the folder.
    TLoopFileSystem(const std::string& make, int sizeMiB, const std::string& fuse = {})
        : scratch_("zt-loop") {
        namespace fs = std::filesystem;
        if (::geteuid() != 0) {
            why_ = "not root";
            return;
        }
        const fs::path image = scratch_ / "disk.img";
        mount_ = scratch_ / "mnt";
        fs::create_directory(mount_);
        const std::string quiet = " >/dev/null 2>&1";
        if (!Run("truncate -s " + std::to_string(sizeMiB) + "M '" + image.string() + "'" + quiet) ||
            !Run(make + " '" + image.string() + "'" + quiet)) {
            why_ = "cannot run " + make;
            return;
        }
        const std::string at = " '" + mount_.string() + "'" + quiet;
        mounted_ = Run("mount -o loop '" + image.string() + "'" + at) ||
                   (!fuse.empty() && Run(fuse + " '" + image.string() + "'" + at));
        if (!mounted_ && !fuse.empty() && AttachDevice(image))
            mounted_ = Run(fuse + " '" + device_ + "'" + at);
        if (!mounted_)
            why_ = "no driver mounts it here";
    }
    ~TLoopFileSystem() {
        if (mounted_)
            Run("umount '" + mount_.string() + "' >/dev/null 2>&1");
        if (!device_.empty())
            Run("losetup -d '" + device_ + "' >/dev/null 2>&1");
    }
    TLoopFileSystem(const TLoopFileSystem&) = delete;
    TLoopFileSystem& operator=(const TLoopFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // The root of the mounted file system.
    const std::filesystem::path& Path() const { return mount_; }

private:
    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

    // Attaches image to a free loop device, named in device_.
    bool AttachDevice(const std::filesystem::path& image) {
        const std::filesystem::path name = scratch_ / "device";
        if (!Run("losetup --find --show '" + image.string() + "' >'" + name.string() +
                 "' 2>/dev/null"))
            return false;
        std::ifstream(name) >> device_;
        return !device_.empty();
    }

    TScratchDir scratch_;
    std::filesystem::path mount_;
    bool mounted_ = false;
    std::string device_; // the loop device attached, if any
    std::string why_;
};
