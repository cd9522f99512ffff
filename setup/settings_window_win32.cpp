// SPDX-License-Identifier: MIT
#include <windows.h>
// After windows.h, which the common controls build on.
#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "setup/dial_set_languages.h"
#include "setup/screen_copy.h"
#include "setup/screen_output.h"
#include "setup/screen_size.h"
#include "setup/settings_window.h"
#include "setup/setup_actions.h"
#include "setup/setup_command.h"
#include "setup/setup_messages.h"
#include "setup/setup_options.h"

namespace {

// Shows the settings window and turns its buttons into runs of the setup's own command.
// RunSettingsWindow creates the window and pumps its messages; the window procedure finds the
// CSettingsWindow object through the window's user data and hands messages to it. A button press
// becomes a list of command-line options, which Run parses and carries out, showing the printed
// lines in the verdict box. Refresh then checks again and rebuilds the mend buttons, the monitor
// choice and the preview from the result. All of this happens on one thread, so the window does
// not respond while a command or check runs.
constexpr wchar_t kClassName[] = L"CalendarDialsSettings";

// The controls, by their identifiers. Each that the user presses has an access key of its own,
// which its text marks, so that the keyboard reaches every one.
enum : int {
    kIdVerdictLabel = 100,
    kIdVerdict,
    kIdMendAll,
    kIdCornerLabel,
    kIdCorner,
    kIdMarginLabel,
    kIdMargin,
    kIdDialSetLabel,
    kIdDialSet,
    kIdBlend,
    kIdMonitorLabel,
    kIdMonitor,
    kIdApply,
    kIdRefresh,
    kIdPreview,
    // The mend buttons take this identifier and the ones after it, 200 to 205 for six buttons;
    // Command subtracts it to get the index into m_fixes.
    kIdFirstMend = 200,
};
constexpr int kMaxMends = 6;

// The layout, in pixels at 96 dots an inch, scaled to the monitor's.
constexpr int kMargin = 10;
// The outer size, frame and caption included; Layout works from the client area that is left.
constexpr int kWidth = 760;
constexpr int kHeight = 520;
constexpr int kRow = 24;
constexpr int kPreviewWidth = 320;
constexpr int kPreviewHeight = 180;

// The first call only measures and the second converts. The length is passed explicitly, so no
// terminating null is counted, and a failed measurement, which gives 0, yields an empty string.
std::wstring Wide(const std::string& text) {
    // The setup's lines are in the ANSI code page, as its paths are.
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// Fills a list with a first choice that leaves the setting as it is, then the names as the
// command line spells them, and chooses the first.
template <typename TNames>
void FillChoices(HWND list, const TNames& names) {
    const std::wstring asItIs = Wide(_("as it is"));
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(asItIs.c_str()));
    // The list is created without sorting, so names[i] stands at entry i + 1; ChosenName relies on
    // that and must be given the same names.
    for (const auto& name : names) {
        const std::wstring text = Wide(std::string(name));
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(list, CB_SETCURSEL, 0, 0);
}

// The name that the list's choice stands for; empty for the first, which leaves it as it is.
template <typename TNames>
std::string ChosenName(HWND list, const TNames& names) {
    const LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // With no selection the list answers CB_ERR, which is -1 and falls under the same test as
    // entry 0. Entry 3 gives names[2].
    if (chosen <= 0 || chosen > static_cast<LRESULT>(std::size(names))) {
        return {};
    }
    return std::string(names[static_cast<std::size_t>(chosen - 1)]);
}

// The reverse of Wide, with the same two calls. A character that the code page lacks becomes the
// system's default character.
std::string Ansi(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(std::max(length, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), ansi.data(), length,
                        nullptr, nullptr);
    return ansi;
}

std::wstring TextOf(HWND control) {
    // One more than the length leaves room for the terminating null, which GetWindowTextW writes
    // but does not count; the resize then cuts it off. For "20" the buffer is 3 long and the
    // result 2.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The access key that a control's text marks with an ampersand, in lower case; 0 where none is
// marked ("&&" is an ampersand itself).
wchar_t AccessKeyOf(const std::wstring& text) {
    // Stepping by two passes over an escaped pair as a whole: in "Save && &Quit" the search skips
    // the pair at 5 and finds the mark at 8, giving 'q'. An ampersand at the very end marks
    // nothing.
    for (std::size_t at = text.find(L'&'); at != std::wstring::npos && at + 1 < text.size();
         at = text.find(L'&', at + 2)) {
        if (text[at + 1] != L'&') {
            return static_cast<wchar_t>(std::towlower(text[at + 1]));
        }
    }
    return 0;
}

// The dots an inch of the monitor that shows the window, where the system tells them per
// monitor, else of the screen.
UINT DpiOf(HWND window) {
    using CGetDpiForWindow = UINT(WINAPI*)(HWND);
    // Looked up at run time, and only once, because older Windows versions do not export the
    // function; importing it directly would keep the program from starting there.
    static const auto getDpi = reinterpret_cast<CGetDpiForWindow>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi != nullptr && window != nullptr) {
        if (const UINT dpi = getDpi(window); dpi != 0) {
            return dpi;
        }
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The window's state and behaviour. The object must outlive its window, since the window's user
// data holds a bare pointer to it.
class CSettingsWindow {
public:
    // CreateWindowExW sends WM_NCCREATE and WM_CREATE before it returns, so after success the
    // controls are in place and the first check has already run. The class can be registered only
    // once in a process, so a second call fails at that step.
    bool Create(HINSTANCE instance) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &CSettingsWindow::Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // A class background given as a system colour is the colour's index plus one, which keeps
        // 0 free to mean no background.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
        if (RegisterClassExW(&windowClass) == 0) {
            return false;
        }
        // There is no window yet to ask about, so this is the screen's value; WM_CREATE lays the
        // controls out with the window's own.
        const UINT dpi = DpiOf(nullptr);
        const std::wstring title = Wide(_("Calendar Dials settings"));
        // The style has no sizing border and no maximize box, so the layout need only follow a
        // change of DPI. The last argument, this object, reaches Procedure through the creation
        // data.
        m_hWindow = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, title.c_str(),
                                    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                    CW_USEDEFAULT, CW_USEDEFAULT, MulDiv(kWidth, dpi, 96),
                                    MulDiv(kHeight, dpi, 96), nullptr, nullptr, instance, this);
        return m_hWindow != nullptr;
    }

    HWND Handle() const { return m_hWindow; }

    // The access key of a label: Alt and its letter focus the control that the label names,
    // which the system's dialog keys do for buttons but not, everywhere, for labels. The key is
    // the one that the label's text marks, in whichever language it is.
    bool FocusByAccessKey(wchar_t key) {
        static const struct {
            int label;
            int control;
        } kLabels[] = {{kIdVerdictLabel, kIdVerdict},
                       {kIdCornerLabel, kIdCorner},
                       {kIdMarginLabel, kIdMargin},
                       {kIdDialSetLabel, kIdDialSet},
                       {kIdMonitorLabel, kIdMonitor}};
        for (const auto& label : kLabels) {
            const wchar_t marked = AccessKeyOf(TextOf(GetDlgItem(m_hWindow, label.label)));
            // A label without a mark gives 0 and must match no key. Both sides are in lower case,
            // so Alt+C and Alt+Shift+C do the same.
            if (marked != 0 && static_cast<wchar_t>(std::towlower(key)) == marked) {
                SetFocus(GetDlgItem(m_hWindow, label.control));
                return true;
            }
        }
        return false;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<CSettingsWindow*>(
                reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            // Set here rather than from CreateWindowExW's result, because the messages that arrive
            // during creation already use m_hWindow.
            self->m_hWindow = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        // Messages that come before WM_NCCREATE find no pointer and take the default handling.
        // WM_NCCREATE itself goes on through Handle to DefWindowProcW, whose answer lets the
        // creation continue.
        auto* self = reinterpret_cast<CSettingsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        return self != nullptr ? self->Handle(message, wParam, lParam)
                               : DefWindowProcW(window, message, wParam, lParam);
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_CREATE:
                // The order matters: Layout moves the controls that MakeControls creates and sets
                // the preview's size, and Refresh fills the controls and draws into that size.
                MakeControls();
                Layout(DpiOf(m_hWindow));
                Refresh(true);
                return 0;
            case WM_DPICHANGED: {
                // Windows proposes a rectangle that suits the new DPI. The window takes it before
                // Layout runs, since Layout reads the client area. The preview is drawn again from
                // the picture already decoded, without a new check.
                const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(m_hWindow, nullptr, suggested->left, suggested->top,
                             suggested->right - suggested->left, suggested->bottom - suggested->top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
                Layout(HIWORD(wParam));
                ShowPreview();
                return 0;
            }
            case WM_COMMAND:
                Command(LOWORD(wParam), HIWORD(wParam));
                return 0;
            case WM_DESTROY:
                if (m_hFont != nullptr) {
                    DeleteObject(m_hFont);
                }
                if (m_hPreview != nullptr) {
                    DeleteObject(m_hPreview);
                }
                // Ends the loop in RunSettingsWindow: GetMessageW returns 0 for the quit message.
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcW(m_hWindow, message, wParam, lParam);
        }
    }

    // Creates a child without position or size, which Layout supplies. For a child window the menu
    // argument carries the identifier that GetDlgItem and WM_COMMAND use.
    HWND Control(const wchar_t* kind, const std::wstring& text, DWORD style, int id) {
        return CreateWindowExW(0, kind, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, m_hWindow,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }

    // The order of creation is also the order in which Tab moves through the controls, so a new
    // control belongs where the user should reach it.
    void MakeControls() {
        Control(WC_STATICW, Wide(_("&Verdict and what the check found:")), 0, kIdVerdictLabel);
        m_hVerdict = Control(
            WC_EDITW, L"",
            WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
            kIdVerdict);
        m_hMendAll = Control(WC_BUTTONW, Wide(_("Mend &all")), WS_TABSTOP | BS_PUSHBUTTON, kIdMendAll);
        // These start without text; Refresh names the ones in use and hides the rest.
        for (int index = 0; index < kMaxMends; ++index) {
            m_hMends[index] =
                Control(WC_BUTTONW, L"", WS_TABSTOP | BS_PUSHBUTTON, kIdFirstMend + index);
        }
        Control(WC_STATICW, Wide(_("&Corner:")), 0, kIdCornerLabel);
        m_hCorner =
            Control(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kIdCorner);
        FillChoices(m_hCorner, kCornerNames);
        Control(WC_STATICW, Wide(_("Mar&gin:")), 0, kIdMarginLabel);
        m_hMargin = Control(WC_EDITW, std::to_wstring(kDefaultMargin), WS_TABSTOP | WS_BORDER | ES_NUMBER, kIdMargin);
        Control(WC_STATICW, Wide(_("&Dial set:")), 0, kIdDialSetLabel);
        m_hDialSet =
            Control(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kIdDialSet);
        FillChoices(m_hDialSet, kDialSetStyles);
        m_hBlend = Control(WC_BUTTONW, Wide(_("&Blend the dials onto the picture")),
                           WS_TABSTOP | BS_AUTOCHECKBOX, kIdBlend);
        SendMessageW(m_hBlend, BM_SETCHECK, BST_CHECKED, 0);
        Control(WC_STATICW, Wide(_("Mo&nitor:")), 0, kIdMonitorLabel);
        m_hMonitor =
            Control(WC_COMBOBOXW, L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, kIdMonitor);
        // The list and m_monitors are filled in the same order, so an entry's index in the one is
        // its index in the other. This list has no entry for leaving things as they are.
        m_monitors = ReadScreenOutputs("");
        for (const CScreenOutput& monitor : m_monitors) {
            const std::wstring text = Wide(OutputText(monitor));
            SendMessageW(m_hMonitor, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        SendMessageW(m_hMonitor, CB_SETCURSEL, 0, 0);
        m_hApply = Control(WC_BUTTONW, Wide(_("A&pply")), WS_TABSTOP | BS_PUSHBUTTON, kIdApply);
        m_hRefresh = Control(WC_BUTTONW, Wide(_("Check &again")), WS_TABSTOP | BS_PUSHBUTTON, kIdRefresh);
        m_hPreviewControl = Control(WC_STATICW, L"", SS_BITMAP | SS_SUNKEN, kIdPreview);
    }

    // Places every control for the given DPI and may be called again whenever that changes. The
    // font comes first, because the widths of the labels, the check box and the buttons are
    // measured with it.
    void Layout(UINT dpi) {
        // At 144 dots an inch a row of 24 becomes 36.
        auto scaled = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };
        if (m_hFont != nullptr) {
            DeleteObject(m_hFont);
        }
        // A negative height asks for the height of the characters without the internal leading: 9
        // points at 96 dots an inch give -12.
        m_hFont = CreateFontW(-MulDiv(9, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE,
                              FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                              CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
        m_nDpi = dpi;
        RECT client{};
        GetClientRect(m_hWindow, &client);
        const int width = client.right - scaled(2 * kMargin);
        const int left = scaled(kMargin);
        const int row = scaled(kRow);
        int top = scaled(kMargin);
        auto place = [&](int id, int x, int y, int w, int h) {
            const HWND control = GetDlgItem(m_hWindow, id);
            MoveWindow(control, x, y, w, h, TRUE);
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_hFont), TRUE);
        };
        place(kIdVerdictLabel, left, top, width, row);
        top += row;
        const int verdictHeight = scaled(230);
        place(kIdVerdict, left, top, width, verdictHeight);
        top += verdictHeight + scaled(kMargin);
        // The mends in a column beside the settings, the preview at the right.
        const int buttonWidth = scaled(220);
        place(kIdMendAll, left, top, buttonWidth, row);
        // "Mend all" holds the first place in the column, so button 0 goes one step below it. At
        // 96 dots an inch a step is 28 pixels, and the sixth button starts 168 below the top.
        for (int index = 0; index < kMaxMends; ++index) {
            place(kIdFirstMend + index, left, top + (index + 1) * (row + scaled(4)), buttonWidth,
                  row);
        }
        const int labels = left + buttonWidth + scaled(kMargin);
        // The labels' column as wide as the widest label in the user's language says it.
        int labelWidth = scaled(68);
        for (const int label : {kIdCornerLabel, kIdMarginLabel, kIdDialSetLabel, kIdMonitorLabel}) {
            labelWidth = std::max(labelWidth, TextWidth(GetDlgItem(m_hWindow, label)) + scaled(4));
        }
        const int fields = labels + labelWidth + scaled(2);
        const int fieldWidth = scaled(110);
        int settingTop = top;
        for (const auto& [label, field] :
             {std::pair{kIdCornerLabel, kIdCorner}, std::pair{kIdMarginLabel, kIdMargin},
              std::pair{kIdDialSetLabel, kIdDialSet}, std::pair{kIdMonitorLabel, kIdMonitor}}) {
            place(label, labels, settingTop + scaled(3), labelWidth, row);
            // The height given to a drop-down list includes its opened part, so the lists get 200
            // where the margin's box gets one row.
            place(field, fields, settingTop, fieldWidth, field == kIdMargin ? row : scaled(200));
            settingTop += row + scaled(6);
        }
        // The check box's box and its gap before the text, up to the preview at the right.
        const int previewLeft = left + width - (scaled(kPreviewWidth) - scaled(kMargin));
        // std::clamp needs its upper bound to be no less than the lower, so the upper one is
        // raised to 190 where little space is left before the preview.
        place(kIdBlend, labels, settingTop,
              std::clamp(TextWidth(m_hBlend) + scaled(24), scaled(190),
                         std::max(scaled(190), previewLeft - labels - scaled(4))),
              row);
        settingTop += row + scaled(6);
        const int applyWidth = std::max(scaled(88), TextWidth(m_hApply) + scaled(16));
        place(kIdApply, labels, settingTop, applyWidth, row);
        place(kIdRefresh, labels + applyWidth + scaled(6), settingTop,
              std::max(scaled(88), TextWidth(m_hRefresh) + scaled(16)), row);
        // At 96 dots an inch this is 310 by 175. ShowPreview makes its bitmap exactly this size.
        m_previewSize = {scaled(kPreviewWidth) - scaled(kMargin),
                         scaled(kPreviewHeight) - scaled(kMargin) / 2};
        place(kIdPreview, left + width - m_previewSize.width, top, m_previewSize.width,
              m_previewSize.height);
    }

    // The width of a control's text in the window's font, its access key's mark left out.
    int TextWidth(HWND control) const {
        // The mark is not drawn as a character, so counting it would make the width too large.
        std::wstring text = TextOf(control);
        std::erase(text, L'&');
        const HDC dc = GetDC(m_hWindow);
        const HGDIOBJ before = SelectObject(dc, m_hFont);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        // The earlier font goes back before the release, because a font still selected into a
        // device context cannot be deleted, and Layout deletes this one at the next change of DPI.
        SelectObject(dc, before);
        ReleaseDC(m_hWindow, dc);
        return size.cx;
    }

    // Turns a control's notification into an action. The size test on m_fixes keeps a mend button
    // without a fix behind it from reading past the end.
    void Command(int id, int notification) {
        if (id == kIdVerdict && notification == EN_SETFOCUS) {
            // The whole text, ready to be copied.
            SendMessageW(m_hVerdict, EM_SETSEL, 0, -1);
        } else if (id == kIdMendAll) {
            Run({"--fix"});
        } else if (id >= kIdFirstMend && id < kIdFirstMend + kMaxMends &&
                   static_cast<std::size_t>(id - kIdFirstMend) < m_fixes.size()) {
            Run(m_fixes[static_cast<std::size_t>(id - kIdFirstMend)]);
        } else if (id == kIdApply) {
            Run(ChosenChanges());
        } else if (id == kIdRefresh) {
            Refresh(true);
        }
    }

    // The options that the settings chosen ask for, as the command line spells them.
    std::vector<std::string> ChosenChanges() {
        std::vector<std::string> options;
        // Another monitor than the one that the check worked out is kept as the user's choice.
        const auto monitor = SendMessageW(m_hMonitor, CB_GETCURSEL, 0, 0);
        // A selection equal to the monitor of the last check adds nothing, so pressing Apply does
        // not pin a monitor that the user never changed.
        if (monitor >= 0 && static_cast<std::size_t>(monitor) < m_monitors.size() &&
            m_monitors[static_cast<std::size_t>(monitor)].name != m_checkedMonitor) {
            options.insert(options.end(),
                           {"--output", m_monitors[static_cast<std::size_t>(monitor)].name});
        }
        // The margin travels only with a corner: with the corner left as it is, a number typed
        // into the margin's box changes nothing.
        if (const std::string corner = ChosenName(m_hCorner, kCornerNames); !corner.empty()) {
            options.insert(options.end(),
                           {"--corner", corner, "--margin", Ansi(TextOf(m_hMargin))});
        }
        if (const std::string set = ChosenName(m_hDialSet, kDialSetStyles); !set.empty()) {
            options.insert(options.end(), {"--dial-set", set});
        }
        const bool blend = SendMessageW(m_hBlend, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Blending is named outright only when it is the sole request. With a corner chosen, a
        // ticked box adds nothing and a cleared one adds "--no-blend"; with nothing else chosen, a
        // ticked box gives "--blend" and a cleared one a blank, which is removed below so that the
        // list stays empty.
        if (options.empty()) {
            options.push_back(blend ? "--blend" : "");
        } else if (!blend) {
            options.push_back("--no-blend");
        }
        options.erase(std::remove(options.begin(), options.end(), ""), options.end());
        return options;
    }

    // Runs the command line's own parser and command on the options, and shows what it said.
    void Run(const std::vector<std::string>& options) {
        if (options.empty()) {
            ShowText(
                {"Nothing is chosen to change: choose a corner, a dial set, a monitor or the "
                 "blend."});
            return;
        }
        // The parser expects a program name first, as main receives it. The other pointers borrow
        // the text of the options, which therefore has to stay unchanged until the command is
        // done.
        std::vector<const char*> argv = {"calendar-dials-settings"};
        for (const std::string& option : options) {
            argv.push_back(option.c_str());
        }
        const auto parsed = ParseOptions(static_cast<int>(argv.size()), argv.data());
        // A refused option ends here, before the command runs; the mends and the preview stay as
        // the last check left them.
        if (const CUsageError* error = std::get_if<CUsageError>(&parsed)) {
            ShowText({_("Not changed: ") + error->message});
            return;
        }
        const HCURSOR before = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        std::vector<std::string> said;
        // The sink holds a reference to a local list, so it has to be removed before this method
        // ends, and before Refresh installs its own.
        SetPrintSink([&said](const std::string& line) { said.push_back(line); });
        const int status = RunSetupCommand(std::get<COptions>(parsed));
        SetPrintSink(nullptr);
        SetCursor(before);
        said.push_back(status == 0 ? _("done: the check finds no problem")
                                   : _("done: see the problems above"));
        ShowText(said);
        // The check runs again without its text, so that the command's lines stay readable. It
        // must come last: the options may be an element of m_fixes, which Refresh clears.
        Refresh(false);
    }

    void ShowText(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            // A multi-line edit control breaks lines only at a carriage return with a line feed.
            text += line + "\r\n";
        }
        SetWindowTextW(m_hVerdict, Wide(text).c_str());
    }

    // The check again: its verdict where `showText`, and always the mends that it names and the
    // preview of what it found.
    void Refresh(bool showText) {
        std::vector<std::string> said;
        SetPrintSink([&said](const std::string& line) { said.push_back(line); });
        // Declared outside the block so that the findings outlast the run, which is destroyed at
        // the closing brace while the lines are still being collected.
        CCheck check;
        {
            CSetupRun run;
            check = run.Check();
            run.Release();
            Report(check);
        }
        SetPrintSink(nullptr);
        if (showText) {
            // The verdict and the problems first, where the window opens; what was found
            // after them.
            std::stable_partition(said.begin(), said.end(), [](const std::string& line) {
                // Both prefixes go through the same translation as the interface, so the match
                // depends on the report's lines starting with exactly these translated words. The
                // partition is stable: "a", "problem: b", "c" becomes "problem: b", "a", "c".
                return line.starts_with(_("verdict")) || line.starts_with(_("problem: "));
            });
            ShowText(said);
        }
        m_fixes.clear();
        for (const CProblem& problem : check.problems) {
            // Two problems with the same remedy share one button, and a seventh distinct remedy
            // gets none. The position in m_fixes is the button's number.
            if (!problem.fix.empty() && std::ranges::find(m_fixes, problem.fix) == m_fixes.end() &&
                m_fixes.size() < static_cast<std::size_t>(kMaxMends)) {
                m_fixes.push_back(problem.fix);
            }
        }
        for (int index = 0; index < kMaxMends; ++index) {
            const auto at = static_cast<std::size_t>(index);
            std::string text;
            if (at < m_fixes.size()) {
                // The digit is the access key: button 0 reads "&1: mend with" and then its
                // options, so Alt+1 presses it.
                text = "&" + std::to_string(index + 1) + _(": mend with");
                for (const std::string& option : m_fixes[at]) {
                    text += " " + option;
                }
            }
            SetWindowTextW(m_hMends[index], Wide(text).c_str());
            ShowWindow(m_hMends[index], at < m_fixes.size() ? SW_SHOW : SW_HIDE);
        }
        EnableWindow(m_hMendAll, !m_fixes.empty());
        // The list shows the monitor that the check worked the dials out for.
        m_checkedMonitor = check.output ? check.output->name : std::string();
        // Where the monitor is not among those listed when the window opened, the list keeps its
        // selection.
        const auto checked = std::ranges::find(m_monitors, m_checkedMonitor, &CScreenOutput::name);
        if (checked != m_monitors.end()) {
            SendMessageW(m_hMonitor, CB_SETCURSEL,
                         static_cast<WPARAM>(checked - m_monitors.begin()), 0);
        }
        MakePreview(check);
        ShowPreview();
    }

    // The picture as the screen shows it, and where the check puts the dials on it.
    void MakePreview(const CCheck& check) {
        // Cleared first, so that a check without a wallpaper or screen, or a picture that cannot
        // be decoded, leaves the preview blank instead of showing the previous picture.
        m_shown.reset();
        m_stripOnScreen.reset();
        if (!check.wallpaper || !check.screen) {
            return;
        }
        CPictureResult shown = DecodeCopy(*check.wallpaper, check.facts.fit, check.screen);
        if (!shown) {
            return;
        }
        m_shown = std::move(*shown);
        if (check.view && check.origin && check.pictureSize) {
            const CPixelArea strip = AreaOfDials(check.origin->x, check.origin->y, check.dialSizes);
            // OnScreen maps the dials from the picture to the screen by the view; with an unknown
            // fit the place is taken over unmapped.
            const CPixelArea onScreen =
                check.facts.fit == CFitMode::Unknown ? strip : OnScreen(*check.view, strip);
            m_stripOnScreen = onScreen;
        }
    }

    // Scaled into the preview, with a red frame around the dials' place.
    void ShowPreview() {
        if (m_hPreview != nullptr) {
            DeleteObject(m_hPreview);
            m_hPreview = nullptr;
        }
        const CSize size = m_previewSize;
        if (!m_shown || size.width <= 0 || size.height <= 0) {
            // A null bitmap takes the old picture out of the control.
            SendMessageW(m_hPreviewControl, STM_SETIMAGE, IMAGE_BITMAP, 0);
            return;
        }
        BITMAPINFO information{};
        information.bmiHeader.biSize = sizeof information.bmiHeader;
        information.bmiHeader.biWidth = size.width;
        // A negative height makes the rows run from the top down, so that row 0 in memory is the
        // top row of the preview.
        information.bmiHeader.biHeight = -size.height;
        information.bmiHeader.biPlanes = 1;
        information.bmiHeader.biBitCount = 32;
        information.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_hPreview = CreateDIBSection(nullptr, &information, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (m_hPreview == nullptr) {
            return;
        }
        auto* pixels = static_cast<std::uint32_t*>(bits);
        // The smaller ratio fits the whole picture in without distortion. For 1920 by 1080 in 310
        // by 175 the ratios are about 0.1615 and 0.1620, so the width decides.
        const double scale = std::min(double(size.width) / m_shown->Width(),
                                      double(size.height) / m_shown->Height());
        // A frame two preview pixels wide on the dials' edges.
        const double frame = 2 / scale;
        // Works in the picture's pixels, not the preview's. At a scale of 0.1615 the frame reaches
        // about 12 of them to each side of an edge, which is two in the preview.
        auto isFrame = [&](double x, double y) {
            if (!m_stripOnScreen) {
                return false;
            }
            const CPixelArea& strip = *m_stripOnScreen;
            auto onEdge = [frame](double a, std::int64_t edge) {
                return std::abs(a - static_cast<double>(edge)) <= frame;
            };
            const bool acrossX = x >= static_cast<double>(strip.left) - frame &&
                                 x <= static_cast<double>(strip.right) + frame;
            const bool acrossY = y >= static_cast<double>(strip.top) - frame &&
                                 y <= static_cast<double>(strip.bottom) + frame;
            // Nearness to an edge counts only within the span of the other axis; otherwise the
            // four lines would run on across the whole picture.
            return (acrossY && (onEdge(x, strip.left) || onEdge(x, strip.right))) ||
                   (acrossX && (onEdge(y, strip.top) || onEdge(y, strip.bottom)));
        };
        for (std::int32_t y = 0; y < size.height; ++y) {
            for (std::int32_t x = 0; x < size.width; ++x) {
                // Takes the one source pixel under the preview pixel, without averaging: at
                // 0.1615, column 100 reads column 619.
                const auto fromX = static_cast<std::int64_t>(x / scale);
                const auto fromY = static_cast<std::int64_t>(y / scale);
                std::uint32_t colour = GetSysColor(COLOR_BTNFACE);
                // The system colour has red in the lowest byte and the bitmap has blue there, so
                // the outer two change places: 0x102030 becomes 0x302010.
                colour = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
                // Preview pixels beyond the picture keep the window's background colour, which
                // fills the strip left over where the proportions differ.
                if (fromX < m_shown->Width() && fromY < m_shown->Height()) {
                    const CRgb rgb = m_shown->Pixel(static_cast<std::int32_t>(fromX),
                                                    static_cast<std::int32_t>(fromY));
                    colour = (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
                    if (isFrame(x / scale, y / scale)) {
                        colour = 0xFF0000;
                    }
                }
                // Rows of 32-bit pixels need no padding, so the width alone is the distance
                // between them.
                pixels[std::size_t(y) * std::size_t(size.width) + std::size_t(x)] = colour;
            }
        }
        SendMessageW(m_hPreviewControl, STM_SETIMAGE, IMAGE_BITMAP,
                     reinterpret_cast<LPARAM>(m_hPreview));
    }

    HWND m_hWindow = nullptr;
    HWND m_hVerdict = nullptr;
    HWND m_hMendAll = nullptr;
    HWND m_hMends[kMaxMends] = {};
    HWND m_hCorner = nullptr;
    HWND m_hMargin = nullptr;
    HWND m_hDialSet = nullptr;
    HWND m_hBlend = nullptr;
    HWND m_hMonitor = nullptr;
    HWND m_hApply = nullptr;
    HWND m_hRefresh = nullptr;
    HWND m_hPreviewControl = nullptr;
    HFONT m_hFont = nullptr;
    HBITMAP m_hPreview = nullptr;
    UINT m_nDpi = 96;
    // Set by Layout and read by ShowPreview, so a layout has to come before the first drawing.
    CSize m_previewSize;
    std::vector<CScreenOutput> m_monitors;
    // The monitor of the last check, by its name.
    std::string m_checkedMonitor;
    // The options behind each mend button, in the buttons' order, rebuilt at every check.
    std::vector<std::vector<std::string>> m_fixes;
    // The decoded picture, kept so that a change of DPI can draw the preview again without
    // decoding.
    std::optional<CBitmap> m_shown;
    // The dials' rectangle in the coordinates of m_shown; empty when the check did not place them,
    // and then no frame is drawn.
    std::optional<CPixelArea> m_stripOnScreen;
};

}  // namespace

int RunSettingsWindow() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    CSettingsWindow window;
    if (!window.Create(GetModuleHandleW(nullptr))) {
        return 1;
    }
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    UpdateWindow(window.Handle());
    MSG message;
    // Both 0, for the quit message, and -1, for an error, end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tested before the dialog keys, so that a label's letter wins over a button marked with
        // the same one. A key that was used is dropped here and goes no further.
        if (message.message == WM_SYSCHAR &&
            window.FocusByAccessKey(static_cast<wchar_t>(message.wParam))) {
            continue;
        }
        // Ctrl+A selects the whole text of a box, as everywhere else.
        wchar_t kind[16] = {};
        // GetKeyState is negative while the key is held. The class name limits the shortcut to
        // edit boxes, here the verdict and the margin.
        if (message.message == WM_KEYDOWN && message.wParam == 'A' && GetKeyState(VK_CONTROL) < 0 &&
            GetClassNameW(message.hwnd, kind, 16) > 0 && lstrcmpiW(kind, WC_EDITW) == 0) {
            SendMessageW(message.hwnd, EM_SETSEL, 0, -1);
            continue;
        }
        // The dialog keys: Tab between the controls and each control's access key.
        if (!IsDialogMessageW(window.Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}
