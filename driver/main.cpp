// voxpak: converts AGI sound resources into note streams for the Coco's AGI interpreter.
#include "../files/native.hpp"
#include "console.hpp"
#include "modes.hpp"

#include <exception>
#include <span>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Runs the program on the arguments that `make_args` gives. Only running out of memory
// throws; it ends the run like any other failure, never past the entry point.
template <typename F>
int guarded_run(F make_args) {
    try {
        const std::vector<std::string> args = make_args();
        std::vector<const char*> argv;
        argv.reserve(args.size());
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
        }
        return voxpak::finish(voxpak::run(argv));
    } catch (const std::exception& e) {
        return voxpak::finish({voxpak::STATUS_FAILED, voxpak::failure{"Error", e.what()}});
    }
}

} // namespace

#ifdef _WIN32

namespace {

// A console shows the UTF-8 names that voxpak prints only in its UTF-8 code page. The
// console's own code page is put back at the end, since the console outlives the run.
// Output to a file or a pipe is the same UTF-8 bytes either way.
class utf8_console {
  public:
    utf8_console() : previous_(GetConsoleOutputCP()) {
        if (previous_ != 0) {
            SetConsoleOutputCP(CP_UTF8);
        }
    }
    ~utf8_console() {
        if (previous_ != 0) {
            SetConsoleOutputCP(previous_);
        }
    }
    utf8_console(const utf8_console&) = delete;
    utf8_console& operator=(const utf8_console&) = delete;
    utf8_console(utf8_console&&) = delete;
    utf8_console& operator=(utf8_console&&) = delete;

  private:
    UINT previous_; // 0 when there is no console
};

} // namespace

// The wide-character entry point (-municode): the arguments as Windows holds them, each
// turned into UTF-8 once, as every path is held inside.
extern "C" int wmain(int argc, wchar_t** argv) {
    const utf8_console console;
    return guarded_run([argc, argv] {
        std::vector<std::string> args;
        args.reserve(static_cast<std::size_t>(argc));
        for (const wchar_t* arg : std::span<wchar_t* const>(argv, static_cast<std::size_t>(argc))) {
            const std::wstring_view wide(arg);
            args.push_back(voxpak::to_utf8(std::u16string(wide.begin(), wide.end())));
        }
        return args;
    });
}

#else

int main(int argc, char** argv) {
    return guarded_run([argc, argv] {
        const std::span<char* const> args(argv, static_cast<std::size_t>(argc));
        return std::vector<std::string>(args.begin(), args.end());
    });
}

#endif
