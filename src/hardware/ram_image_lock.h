// One process per RAM image: a lock file beside the image ("pilot1024.ram.lock"), held with
// an advisory lock for as long as the process lives and released by the system when it ends,
// however it ends. The file holds the number of the process that has the lock.
#pragma once
#include <string>

// Takes the lock of the image at `image_path`, giving up any lock of another image this
// process holds. True when this process now holds it (also when it already did); otherwise
// `message` says which process holds it, or why the lock could not be taken.
bool TakeRamImageLock(const std::string& image_path, std::string* message);
