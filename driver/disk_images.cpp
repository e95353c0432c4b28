/*
 * Groups a game's files into OS-9 disk images and writes them. lay_out_disk_images comes first: it
 * sorts the files by disk folder, then fits each image to a given floppy geometry or to the
 * smallest one that has room, so a game that does not fit fails before an image is opened.
 * write_disk_images then streams each laid-out image to its file, with one date for the whole set
 * and a number of its own for each disk. Failures and console lines name the output directory,
 * though the bytes go to the write directory.
 */
#include "disk_images.hpp"

#include "../files/file_io.hpp"
#include "sound_job.hpp"

#include <algorithm>
#include <cstdio>

namespace voxpak {

namespace {

// OS-9 counts the years from 1900 in a byte.
constexpr int OS9_FIRST_YEAR = 1900;
// The largest byte gives 1900 + 255 = 2155.
constexpr int OS9_LAST_YEAR = OS9_FIRST_YEAR + 255;
constexpr std::time_t SECONDS_A_MINUTE = 60;
constexpr std::string_view IMAGE_SUFFIX = ".dsk";

// Widened before the multiplication, so that a large sector count cannot overflow 32 bits.
std::uint64_t bytes_of(std::uint32_t sectors) {
    return std::uint64_t{sectors} * game::OS9_SECTOR_SIZE;
}

// The line is printed only after close has succeeded, since a failure can still show there. The
// first error skips the remaining steps and gets the shown path added to its message.
outcome write_image(const disk_image& image, const std::string& path, const std::string& shown,
                    const game::os9_volume& volume, const file_guard& guard) {
    output_file out;
    outcome error = out.open(path, guard);
    if (!error) {
        error = game::write_os9_disk(
            image.layout, image.files, volume,
            [&out](std::span<const std::uint8_t> piece) { return out.write(piece); });
    }
    if (!error) {
        error = out.close();
    }
    if (error) {
        error->message += " " + shown;
        return error;
    }
    std::printf("Writing %s\n", shown.c_str());
    return std::nullopt;
}

// Also the last step of lay_out_one_disk, once that has picked a geometry.
outcome lay_out_floppy(const std::string& output_dir, game::os9_geometry geometry,
                       disk_image& image) {
    image.layout = game::lay_out_os9_disk(geometry, image.files);
    if (!image.layout.problem.empty()) {
        return failure{"Error writing " + join_path(output_dir, image.name), image.layout.problem};
    }
    return std::nullopt;
}

// The geometry is chosen from the file sizes alone, with the boot reserve on top. When none is
// large enough, the sectors are added up again only to tell the porter how much is needed and how
// much the largest image offers.
outcome lay_out_one_disk(const std::string& output_dir, disk_image& image) {
    std::vector<std::uint64_t> sizes(image.files.size());
    std::transform(image.files.begin(), image.files.end(), sizes.begin(),
                   [](const game::os9_file& f) { return f.size(); });
    const auto geometry = game::smallest_os9_geometry(sizes, BOOT_RESERVE_SECTORS);
    const std::string path = join_path(output_dir, image.name);
    if (!geometry) {
        std::uint64_t need = 0;
        for (const std::uint64_t size : sizes) {
            need += game::os9_file_sectors(size);
        }
        const game::os9_geometry largest{game::OS9_TRACK_LIMIT, game::OS9_SIDE_LIMIT};
        return failure{"Error writing " + path,
                       "the game's files take " + std::to_string(bytes_of(need)) +
                           " bytes of an OS-9 disk, and with the 65,536 kept free for the "
                           "interpreter's boot files the largest image, of 255 tracks on two "
                           "sides, has room for " +
                           std::to_string(bytes_of(game::os9_room(largest, sizes.size()) -
                                                   BOOT_RESERVE_SECTORS))};
    }
    return lay_out_floppy(output_dir, *geometry, image);
}

} // namespace

outcome lay_out_disk_images(const std::vector<game::game_file>& files,
                            const std::string& output_dir, std::optional<game::os9_geometry> floppy,
                            std::vector<disk_image>& images) {
    images.clear();
    for (const game::game_file& f : files) {
        // A floppy set's file is in its disk's folder.
        const std::size_t slash = f.path.find('/');
        const std::string folder = slash == std::string::npos ? "" : f.path.substr(0, slash);
        const std::string name =
            folder.empty() ? std::string(ONE_DISK_IMAGE) : folder + std::string(IMAGE_SUFFIX);
        // Disk 1's toc comes after the other disks' files.
        auto image = std::find_if(images.begin(), images.end(),
                                  [&name](const disk_image& i) { return i.name == name; });
        // The first file of a disk creates its image, so images stand in the order their folders
        // first appear. A file "disk2/x" goes into "disk2.dsk" as "x"; one without a folder goes
        // into ONE_DISK_IMAGE under its own path.
        if (image == images.end()) {
            image = images.insert(images.end(), {.name = name, .files = {}, .layout = {}});
        }
        image->files.push_back(
            {folder.empty() ? f.path : f.path.substr(slash + 1), f.bytes.views()});
    }
    // Layout waits until every file is in its image, because the files of one disk need not follow
    // each other in the list.
    for (disk_image& image : images) {
        if (auto error = floppy ? lay_out_floppy(output_dir, *floppy, image)
                                : lay_out_one_disk(output_dir, image)) {
            return error;
        }
    }
    return std::nullopt;
}

game::os9_date os9_date_of(std::time_t when) {
    // The result points to storage that a later call may overwrite, so its fields are read at
    // once. A time that cannot be converted gives a default date.
    const std::tm* local = std::localtime(&when);
    if (local == nullptr) {
        return {};
    }
    // tm_year counts from 1900, so 125 becomes 2025; a year past the range, such as 2200, is held
    // at 2155.
    const int year = std::clamp(local->tm_year + OS9_FIRST_YEAR, OS9_FIRST_YEAR, OS9_LAST_YEAR);
    return {.year = static_cast<unsigned>(year),
            .month = static_cast<unsigned>(local->tm_mon + 1),
            .day = static_cast<unsigned>(local->tm_mday),
            .hour = static_cast<unsigned>(local->tm_hour),
            .minute = static_cast<unsigned>(local->tm_min)};
}

outcome write_disk_images(std::span<const disk_image> images, const std::string& write_dir,
                          const std::string& output_dir, std::time_t when,
                          const file_guard& guard) {
    const game::os9_date date = os9_date_of(when);
    const std::time_t minutes = when / SECONDS_A_MINUTE;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const disk_image& image = images[i];
        const std::string_view name = image.name;
        // The number is the minute of the run plus the image's index, cut to 16 bits: minute
        // 100,000 gives 34,464 to the first disk and 34,465 to the second. The volume name drops
        // the suffix, "disk1.dsk" becoming "disk1", so every image name must end in IMAGE_SUFFIX.
        const game::os9_volume volume{
            .date = date,
            .disk_id = static_cast<std::uint16_t>(static_cast<std::size_t>(minutes) + i),
            .name = std::string(name.substr(0, name.size() - IMAGE_SUFFIX.size()))};
        if (auto error = write_image(image, join_path(write_dir, image.name),
                                     join_path(output_dir, image.name), volume, guard)) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace voxpak
