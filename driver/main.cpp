// voxpak: converts AGI sound resources into note streams for the Coco's AGI interpreter.
#include "console.hpp"
#include "modes.hpp"

#include <exception>
#include <span>

int main(int argc, char** argv) {
    const std::span<const char* const> args(argv, static_cast<std::size_t>(argc));
    try {
        return voxpak::finish(voxpak::run(args));
    } catch (const std::exception& e) {
        // Only running out of memory gets here; it ends the run like any other failure.
        return voxpak::finish({voxpak::STATUS_FAILED, voxpak::failure{"Error", e.what()}});
    }
}
