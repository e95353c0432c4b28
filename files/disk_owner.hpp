// What owns a file or a directory on disk, which it closes or removes as it goes.
#pragma once

namespace voxpak {

// Never copied, so that one owner alone closes or removes what it owns.
class disk_owner {
  public:
    disk_owner(const disk_owner&) = delete;
    disk_owner& operator=(const disk_owner&) = delete;

  protected:
    disk_owner() = default;
    ~disk_owner() = default;
};

} // namespace voxpak
