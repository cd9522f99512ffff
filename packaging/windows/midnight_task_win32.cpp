// SPDX-License-Identifier: MIT
// calendar-dials-task.exe: the installer's helper that registers the daily task which runs
// calendar-dials.exe shortly after midnight, so that the dials move on for someone who stays
// signed in. The task names the calendar-dials.exe beside this helper, wherever the installer
// put the program folder; that path is known only on the installed machine, so the task
// definition is made here rather than shipped. The installer removes the task with schtasks.
//
//   calendar-dials-task.exe register user      a task of the user who runs this
//   calendar-dials-task.exe register machine   a task that runs in every signed-in user's session
//   calendar-dials-task.exe show user|machine  writes the task definition to standard output
//
// Exits 0 on success, 1 when the task could not be registered, 2 on a wrong command line.

// windows.h first: the other headers rely on its types.
#include <windows.h>

#include <oleauto.h>
#include <shellapi.h>
#include <taskschd.h>

#include <string>

namespace {

constexpr wchar_t kTaskName[] = L"Calendar Dials";
// BUILTIN\Users, by its SID, which unlike the group's name is the same in every language.
constexpr wchar_t kUsersGroup[] = L"S-1-5-32-545";

std::wstring EscapedForXml(const std::wstring& text) {
    std::wstring escaped;
    for (wchar_t c : text) {
        switch (c) {
            case L'&':
                escaped += L"&amp;";
                break;
            case L'<':
                escaped += L"&lt;";
                break;
            case L'>':
                escaped += L"&gt;";
                break;
            case L'"':
                escaped += L"&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// The calendar-dials.exe in this helper's own folder, or an empty string.
std::wstring ProgramBesideThisHelper() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring::size_type separator = path.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        return {};
    }
    return path.substr(0, separator + 1) + L"calendar-dials.exe";
}

// Every day at one minute past midnight, and as soon as possible after a start that the
// machine slept through; never two at once, and stopped should a run ever hang.
std::wstring TaskDefinition(const std::wstring& program, bool forEveryUser) {
    std::wstring principal = forEveryUser
                                 ? std::wstring(L"      <GroupId>") + kUsersGroup + L"</GroupId>\n"
                                 : std::wstring(L"      <LogonType>InteractiveToken</LogonType>\n");
    return L"<Task version=\"1.2\" "
           L"xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
           L"  <RegistrationInfo>\n"
           L"    <Description>Moves the calendar dials on the wallpaper on to the new "
           L"day.</Description>\n"
           L"  </RegistrationInfo>\n"
           L"  <Triggers>\n"
           L"    <CalendarTrigger>\n"
           L"      <StartBoundary>2000-01-01T00:01:00</StartBoundary>\n"
           L"      <ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>\n"
           L"    </CalendarTrigger>\n"
           L"  </Triggers>\n"
           L"  <Principals>\n"
           L"    <Principal id=\"Author\">\n" +
           principal +
           L"      <RunLevel>LeastPrivilege</RunLevel>\n"
           L"    </Principal>\n"
           L"  </Principals>\n"
           L"  <Settings>\n"
           L"    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           L"    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           L"    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           L"    <StartWhenAvailable>true</StartWhenAvailable>\n"
           L"    <ExecutionTimeLimit>PT5M</ExecutionTimeLimit>\n"
           L"  </Settings>\n"
           L"  <Actions Context=\"Author\">\n"
           L"    <Exec>\n"
           L"      <Command>" +
           EscapedForXml(program) +
           L"</Command>\n"
           L"    </Exec>\n"
           L"  </Actions>\n"
           L"</Task>\n";
}

bool WriteToStandardOutput(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
    std::string bytes(static_cast<std::string::size_type>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    return out != nullptr && out != INVALID_HANDLE_VALUE &&
           WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

VARIANT StringVariant(BSTR text) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text;
    return value;
}

bool RegisterTask(const std::wstring& definition, bool forEveryUser) {
    ITaskService* service = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ITaskService, reinterpret_cast<void**>(&service)))) {
        return false;
    }
    VARIANT empty;
    VariantInit(&empty);
    ITaskFolder* root = nullptr;
    BSTR rootPath = SysAllocString(L"\\");
    bool registered = false;
    if (SUCCEEDED(service->Connect(empty, empty, empty, empty)) &&
        SUCCEEDED(service->GetFolder(rootPath, &root))) {
        BSTR name = SysAllocString(kTaskName);
        BSTR xml = SysAllocString(definition.c_str());
        BSTR group = SysAllocString(kUsersGroup);
        VARIANT user = forEveryUser ? StringVariant(group) : empty;
        IRegisteredTask* task = nullptr;
        registered = SUCCEEDED(root->RegisterTask(
            name, xml, TASK_CREATE_OR_UPDATE, user, empty,
            forEveryUser ? TASK_LOGON_GROUP : TASK_LOGON_INTERACTIVE_TOKEN, empty, &task));
        if (task != nullptr) {
            task->Release();
        }
        SysFreeString(group);
        SysFreeString(xml);
        SysFreeString(name);
        root->Release();
    }
    SysFreeString(rootPath);
    service->Release();
    return registered;
}

int Run(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    std::wstring command = argv[1];
    std::wstring scope = argv[2];
    if ((command != L"register" && command != L"show") ||
        (scope != L"user" && scope != L"machine")) {
        return 2;
    }
    bool forEveryUser = scope == L"machine";
    std::wstring program = ProgramBesideThisHelper();
    if (program.empty()) {
        return 1;
    }
    std::wstring definition = TaskDefinition(program, forEveryUser);
    if (command == L"show") {
        return WriteToStandardOutput(definition) ? 0 : 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return 1;
    }
    bool registered = RegisterTask(definition, forEveryUser);
    CoUninitialize();
    return registered ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return 1;
    }
    int status = Run(argc, argv);
    LocalFree(argv);
    return status;
}
