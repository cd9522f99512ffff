// SPDX-License-Identifier: MIT
#include "tests/program_sandbox.h"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "raster/bmp_writer.h"
#include "tests/support/memory_sink.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

// The instant every run starts at; the clock runs on from there.
constexpr const char* kFakeTime = "@2026-06-15 12:00:00";
constexpr const char* kDialPictures[] = {"tuki.bmp", "hi28.bmp", "hi29.bmp",
                                         "hi30.bmp", "hi31.bmp", "yobi.bmp"};
// The sandbox's session is GNOME's, whose backend the program loads from its folder.
constexpr const char* kDesktopModules[] = {"calendar-dials-gsettings.so"};

// A fake clock of a run's own, made for it by a process that only holds it. Given one,
// libfaketime makes nothing in /dev/shm: a run that makes its own creates a file under a
// temporary name first, which a run killed just then (the kill tests stop runs at every moment)
// leaves behind with a name that says nothing of whose it is. A clock of its own also keeps a
// run that is killed while it holds the clock's lock from stopping any other. A run that joins
// a clock counts its FAKETIME from the moment the clock's holder started, a moment before the
// run. The holder reads its input until the run has been waited for, then ends and takes its
// files with it.
class CRunClocks {
public:
    // FAKETIME_SHARED for a new run's clock, empty where none could be made: the run then makes
    // its own.
    static std::string Make(const std::string& library) {
        // A holder whose number has files left over from an earlier process makes no clock
        // (libfaketime takes it that one is there); another holder gets another number.
        for (int attempt = 0; attempt < 3; ++attempt) {
            CSpawnRequest request;
            request.argv = {"/bin/cat"};
            request.environment = {"LD_PRELOAD=" + library, "FAKETIME=@2000-01-01 00:00:00"};
            request.input = CStreamUse::kPipe;
            request.output = CStreamUse::kPipe;
            timespec started{};
            clock_gettime(CLOCK_REALTIME, &started);
            auto holder = std::make_unique<CChildProcess>(request);
            if (!holder->Started()) {
                return {};
            }
            const pid_t pid = holder->Pid();
            if (MadeItsClock(*holder, started)) {
                const std::string number = std::to_string(pid);
                const std::lock_guard<std::mutex> lock(Instance().m_mutex);
                Instance().m_mapHolders[pid] = std::move(holder);
                return "/faketime_sem_" + number + " /faketime_shm_" + number;
            }
        }
        return {};
    }

    // The run's number, once it is known, for its clock.
    static void Own(pid_t run, const std::string& shared) {
        const pid_t holder = HolderOf(shared);
        const std::lock_guard<std::mutex> lock(Instance().m_mutex);
        Instance().m_mapRuns[run] = holder;
    }

    // Ends the holder of a clock.
    static void End(const std::string& shared) {
        std::unique_ptr<CChildProcess> holder;
        {
            const std::lock_guard<std::mutex> lock(Instance().m_mutex);
            const auto found = Instance().m_mapHolders.find(HolderOf(shared));
            if (found == Instance().m_mapHolders.end()) {
                return;
            }
            holder = std::move(found->second);
            Instance().m_mapHolders.erase(found);
        }
        holder->CloseInput();
        holder->Wait(std::chrono::seconds(60));
    }

    // Ends the clock of a run that has been waited for.
    static void Forget(pid_t run) {
        pid_t holder = 0;
        {
            const std::lock_guard<std::mutex> lock(Instance().m_mutex);
            const auto found = Instance().m_mapRuns.find(run);
            if (found == Instance().m_mapRuns.end()) {
                return;
            }
            holder = found->second;
            Instance().m_mapRuns.erase(found);
        }
        End("/faketime_sem_" + std::to_string(holder));
    }

private:
    static CRunClocks& Instance() {
        // Never destroyed: the holders end with their input as this process ends.
        static CRunClocks* clocks = new CRunClocks;
        return *clocks;
    }

    static pid_t HolderOf(const std::string& shared) {
        const std::string prefix = "/faketime_sem_";
        return shared.starts_with(prefix) ? std::atoi(shared.c_str() + prefix.size()) : 0;
    }

    // Waits until the holder has made its clock, whole: both files, made after it started. The
    // files are there before libfaketime has written the clock's start into them, and a run that
    // joined it then counted its FAKETIME from the start of 1970 (in a chroot on busy cores, 4
    // runs of 600 stamped 15 February 2085). So the holder is first asked to echo a line, which
    // it does only once its start, clock and all, is over.
    static bool MadeItsClock(const CChildProcess& holder, const timespec& started) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        if (!Echoes(holder, deadline)) {
            return false;
        }
        const std::string number = std::to_string(holder.Pid());
        const auto made = [&](const std::string& name, off_t size) {
            struct stat status {};
            return stat(("/dev/shm/" + name).c_str(), &status) == 0 && status.st_size >= size &&
                   status.st_ctim.tv_sec + 1 >= started.tv_sec;
        };
        // Files left by an earlier process of the same number are not the holder's: it made none.
        return made("sem.faketime_sem_" + number, 1) &&
               made("faketime_shm_" + number, sizeof(std::uint64_t));
    }

    // Whether the holder echoes a line of its input before the deadline.
    static bool Echoes(const CChildProcess& holder, std::chrono::steady_clock::time_point deadline) {
        const char line = '\n';
        if (write(holder.InputFd(), &line, 1) != 1) {
            return false;
        }
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd ready{holder.OutputFd(), POLLIN, 0};
            const int polled = poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            char echoed = 0;
            return polled == 1 && read(holder.OutputFd(), &echoed, 1) == 1 && echoed == line;
        }
    }

    std::mutex m_mutex;
    std::map<pid_t, std::unique_ptr<CChildProcess>> m_mapHolders;
    std::map<pid_t, pid_t> m_mapRuns;
};

}  // namespace

CRunResult WaitForRun(pid_t pid, std::chrono::milliseconds limit) {
    CRunResult result = WaitForProcess(pid, limit);
    CRunClocks::Forget(pid);
    return result;
}

std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& environment) {
    CSpawnRequest request;
    request.argv = argv;
    request.environment = environment;
    request.output = CStreamUse::kCapture;
    CRunResult result = RunToEnd(request);
    if (!result.exited || result.exitStatus != 0) {
        return std::nullopt;
    }
    return std::move(result.out);
}

CProgramSandbox::CProgramSandbox(const std::string& baseFolder) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = !baseFolder.empty() ? baseFolder : (tmp && *tmp ? tmp : "/tmp");
    std::string pattern = base + "/dials-sandbox-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        m_strProblem = "cannot make a folder in " + base;
        return;
    }
    m_strRoot = pattern;
    m_strProgram = m_strRoot + "/program";
    m_strPictures = m_strRoot + "/pictures";
    m_strConfig = m_strRoot + "/config";
    try {
        for (const std::string& folder :
             {m_strProgram, m_strPictures, m_strConfig, m_strRoot + "/home"}) {
            fs::create_directory(folder);
        }
        fs::copy_file(CALENDAR_DIALS_BINARY, m_strProgram + "/calendar-dials");
        for (const char* module : kDesktopModules) {
            fs::copy_file(fs::path(CALENDAR_DIALS_BINARY).parent_path() / module,
                          m_strProgram + "/" + module);
        }
        for (const char* picture : kDialPictures) {
            fs::copy_file(std::string(CALENDAR_DIALS_SOURCE_DIR) + "/data/dials/light/" + picture,
                          m_strProgram + "/" + picture);
        }
    } catch (const fs::filesystem_error& error) {
        m_strProblem = std::string("cannot lay out the program folder: ") + error.what();
        return;
    }
    WriteWholeFile(PlacementFile(),
                   std::to_string(kOrigin.x) + "\n" + std::to_string(kOrigin.y) + "\n");
    WriteWholeFile(Wallpaper(), TestWallpaperBytes(300, 160));

    m_strFakeTimeLibrary = FakeTimeLibrary();
    if (m_strFakeTimeLibrary.empty()) {
        m_strProblem = "libfaketime is not installed (scripts/deps.sh test)";
        return;
    }
    if (!SetWallpaperSetting(Wallpaper())) {
        m_strProblem = "gsettings cannot set the wallpaper (are the GNOME schemas installed?)";
    }
}

CProgramSandbox::~CProgramSandbox() {
    if (!m_strRoot.empty()) {
        std::error_code ignored;
        fs::remove_all(m_strRoot, ignored);
    }
}

bool CProgramSandbox::SetWallpaperSetting(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        return false;
    }
    // GVariant text; none of the paths used here holds a quote.
    const std::string value = std::string("'") + uri + "'";
    g_free(uri);
    return RunForOutput({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", value},
                        Environment())
        .has_value();
}

std::optional<std::vector<std::uint8_t>> CProgramSandbox::StoreBytes() const {
    const std::string keyfile = m_strConfig + "/glib-2.0/settings/keyfile";
    if (!fs::exists(keyfile)) {
        return std::nullopt;
    }
    return ReadWholeFile(keyfile);
}

std::uint64_t CProgramSandbox::StoreFileIndex() const {
    struct stat status {};
    stat((m_strConfig + "/glib-2.0/settings/keyfile").c_str(), &status);
    return status.st_ino;
}

std::vector<std::string> CProgramSandbox::Environment() const {
    const char* path = std::getenv("PATH");
    std::map<std::string, std::optional<std::string>> variables = {
        {"PATH", path ? path : "/usr/bin:/bin"},
        {"HOME", m_strRoot + "/home"},
        {"XDG_CONFIG_HOME", m_strConfig},
        {"GSETTINGS_BACKEND", "keyfile"},
        {"XDG_CURRENT_DESKTOP", "GNOME"},
        {"TZ", "UTC"},
        {"FAKETIME", kFakeTime},
        {"DONT_FAKE_MONOTONIC", "1"},
    };
    if (!m_strFakeTimeLibrary.empty()) {
        variables["LD_PRELOAD"] = m_strFakeTimeLibrary;
    }
    for (const char* name : {"XDG_DATA_DIRS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            variables[name] = value;
        }
    }
    // The preloaded library comes before the address sanitizer's, which a sanitizer build
    // would otherwise refuse to start with; other builds ignore the variable.
    const char* asanOptions = std::getenv("ASAN_OPTIONS");
    variables["ASAN_OPTIONS"] =
        (asanOptions && *asanOptions ? std::string(asanOptions) + ":" : "") +
        "verify_asan_link_order=0";
    for (const auto& [name, value] : m_mapVariables) {
        variables[name] = value;
    }
    std::vector<std::string> environment;
    for (const auto& [name, value] : variables) {
        if (value) {
            environment.push_back(name + "=" + *value);
        }
    }
    return environment;
}

void CProgramSandbox::SetVariable(const std::string& name, std::optional<std::string> value) {
    m_mapVariables[name] = std::move(value);
}

CSpawnRequest CProgramSandbox::Request(const std::vector<std::string>& wrapper,
                                       const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& extra) const {
    CSpawnRequest request;
    request.argv = wrapper;
    request.argv.push_back(m_strProgram + "/calendar-dials");
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.environment = Environment();
    std::vector<std::string>& environment = request.environment;
    const std::string preload = "LD_PRELOAD=";
    for (const std::string& variable : extra) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        const auto existing =
            std::find_if(environment.begin(), environment.end(),
                         [&](const std::string& e) { return e.starts_with(name); });
        if (existing == environment.end()) {
            environment.push_back(variable);
        } else if (name == preload) {
            *existing += ":" + variable.substr(preload.size());
        } else {
            *existing = variable;
        }
    }
    return request;
}

pid_t CProgramSandbox::Start(const std::vector<std::string>& wrapper,
                             const std::vector<std::string>& extra) const {
    const std::string clock =
        m_strFakeTimeLibrary.empty() ? "" : CRunClocks::Make(m_strFakeTimeLibrary);
    CSpawnRequest request = Request(wrapper, {}, extra);
    if (!clock.empty()) {
        request.environment.push_back("FAKETIME_SHARED=" + clock);
    }
    CChildProcess child(request);
    if (!child.Started()) {
        CRunClocks::End(clock);
        return -1;
    }
    // The caller waits for the run by its number, and its clock goes then.
    const pid_t pid = child.Pid();
    if (!clock.empty()) {
        CRunClocks::Own(pid, clock);
    }
    child.Detach();
    return pid;
}

CRunResult CProgramSandbox::Run(std::chrono::milliseconds limit) const {
    const pid_t pid = Start();
    if (pid < 0) {
        CRunResult result;
        result.error = "cannot start the program";
        return result;
    }
    return WaitForRun(pid, limit);
}

CRunResult CProgramSandbox::RunWithOutput(const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& extra,
                                          std::chrono::milliseconds limit) const {
    const std::string clock =
        m_strFakeTimeLibrary.empty() ? "" : CRunClocks::Make(m_strFakeTimeLibrary);
    CSpawnRequest request = Request({}, arguments, extra);
    if (!clock.empty()) {
        request.environment.push_back("FAKETIME_SHARED=" + clock);
    }
    request.output = CStreamUse::kCapture;
    request.error = CStreamUse::kCapture;
    CChildProcess child(request);
    CRunResult result = child.Wait(limit);
    CRunClocks::End(clock);
    return result;
}

CHeldRun::CHeldRun(const CProgramSandbox& sandbox, const CHoldPoint& at) {
    std::string pattern = sandbox.Root() + "/hold-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    m_strFolder = pattern;
    const std::string reached = m_strFolder + "/reached";
    const std::string release = m_strFolder + "/release";
    if (mkfifo(reached.c_str(), 0600) != 0 || mkfifo(release.c_str(), 0600) != 0) {
        return;
    }
    // Opened for both reading and writing, the release FIFO lets the run open it at once, and
    // its read waits for the byte that Release() writes, or for this end to close.
    m_fdReached = open(reached.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    m_fdRelease = open(release.c_str(), O_RDWR | O_CLOEXEC);
    if (m_fdReached < 0 || m_fdRelease < 0) {
        return;
    }
    m_pid = sandbox.Start(
        {}, {"LD_PRELOAD=" + std::string(CALENDAR_DIALS_HOLD_LIBRARY),
             "HOLD_AT_CALL=" + at.call + ":" + at.name + ":" + std::to_string(at.occurrence),
             "HOLD_AT_CALL_FOLDER=" + m_strFolder});
}

CHeldRun::~CHeldRun() {
    if (m_pid > 0 && !m_bEnded) {
        Finish();
    }
    Release();
    if (m_fdReached >= 0) {
        close(m_fdReached);
    }
    if (!m_strFolder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_strFolder, ignored);
    }
}

std::string CHeldRun::WaitUntilHeld(std::chrono::milliseconds limit) {
    if (m_pid <= 0) {
        return "the run could not be started with the hold library";
    }
    if (!m_strHeldAt.empty()) {
        return "";
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{m_fdReached, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0 && (ready.revents & POLLIN) != 0) {
            char buffer[4096];
            const ssize_t count = read(m_fdReached, buffer, sizeof buffer);
            if (count > 0) {
                m_strPending.append(buffer, static_cast<std::size_t>(count));
            }
            const std::size_t end = m_strPending.find('\n');
            if (end != std::string::npos) {
                m_strHeldAt = m_strPending.substr(0, end);
                return "";
            }
            continue;
        }
        // Looked at without being reaped, so that Finish() and Kill() still get its status.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == m_pid) {
            return "the run ended before it reached the call";
        }
    }
    return "the run did not reach the call within " + std::to_string(limit.count()) + " ms";
}

void CHeldRun::Release() {
    if (m_fdRelease >= 0) {
        const char go = 'g';
        [[maybe_unused]] const ssize_t ignored = write(m_fdRelease, &go, 1);
        close(m_fdRelease);
        m_fdRelease = -1;
    }
}

CRunResult CHeldRun::Finish(std::chrono::milliseconds limit) {
    Release();
    if (m_pid <= 0 || m_bEnded) {
        CRunResult result;
        result.error = m_pid <= 0 ? "the run could not be started" : "the run was waited for";
        return result;
    }
    m_bEnded = true;
    return WaitForRun(m_pid, limit);
}

CRunResult CHeldRun::Kill() {
    if (m_pid > 0 && !m_bEnded) {
        kill(m_pid, SIGKILL);
    }
    return Finish();
}

std::string MemoryBackedFolder() {
    return fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

std::vector<std::uint8_t> TestWallpaperBytes(std::int32_t width, std::int32_t height) {
    std::optional<CBitmap> bitmap = CBitmap::Create(width, height, CPixelFormat::Rgb24(), {});
    if (!bitmap) {
        return {};
    }
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            bitmap->SetPixel(
                x, y,
                {static_cast<std::uint8_t>(x * 7 + y * 3),
                 static_cast<std::uint8_t>(x * 5 + y * 11), static_cast<std::uint8_t>(x ^ y)});
        }
    }
    CMemorySink sink;
    WriteBmp(*bitmap, sink);
    return std::move(sink.m_bytes);
}

std::optional<std::vector<std::uint8_t>> StampedByARun(const std::vector<std::uint8_t>& wallpaper,
                                                       CDialOrigin origin) {
    CProgramSandbox sandbox(MemoryBackedFolder());
    if (!sandbox.Ready()) {
        return std::nullopt;
    }
    WriteWholeFile(sandbox.PlacementFile(),
                   std::to_string(origin.x) + "\n" + std::to_string(origin.y) + "\n");
    WriteWholeFile(sandbox.Wallpaper(), wallpaper);
    const CRunResult result = sandbox.Run();
    if (!result.exited || result.exitStatus != 0) {
        return std::nullopt;
    }
    return FileContent(sandbox.Wallpaper());
}

std::vector<std::string> TemporaryFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".calendar-dials-") != std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::uint8_t> FileContent(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = read(fd, bytes.data() + done, bytes.size() - done);
        if (count <= 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    close(fd);
    bytes.resize(done);
    return bytes;
}

bool PutFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string staged = path + ".staged";
    WriteWholeFile(staged, bytes);
    return rename(staged.c_str(), path.c_str()) == 0;
}
