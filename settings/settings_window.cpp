// SPDX-License-Identifier: MIT
#include "settings/settings_window.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cctype>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/calendar_dials_app.h"
#include "app/platform_posix.h"
#include "settings/login_notice.h"
#include "settings/settings_choices.h"
#include "settings/settings_preview.h"
#include "setup/dial_set_languages.h"
#include "setup/dial_set_record.h"
#include "setup/setup_actions.h"
#include "setup/setup_messages.h"
#include "setup/setup_options.h"

namespace {

// The style of a set, light or dark, whatever its language; empty for pictures of the user's own.
std::string_view StyleOf(const std::optional<std::string>& set) {
    // A name that does not parse gives the same empty style as no set at all, so ShowCheck then
    // presses no swatch.
    const std::optional<CDialSetName> name = set ? ParseDialSetName(*set) : std::nullopt;
    return name ? name->style : std::string_view();
}

// GApplication goes by this id to find a copy that already runs, so a second start reaches the
// first one's activate handler and RunSettingsApplication presents the open window.
constexpr const char* kApplicationId = "io.github.calendar_dials.Settings";
// RunSetup appends this straight to the check's program folder, so that folder's path has to end
// with its separator.
constexpr const char* kSetupName = "calendar-dials-setup";

// What one look at the user's files found: the check, taken as calendar-dials-setup takes it,
// the preview's picture and the choices that the files hold.
struct CLook {
    // Read first: the preview pictures, the current choices and the date are all worked out from
    // it.
    CCheck check;
    CUserFolders folders;
    // Goes with `current.output`, and is empty where the picture could not be decoded.
    std::optional<CPreviewBase> base;
    // The preview's picture on each other output, where there are several, by name.
    std::vector<std::pair<std::string, std::optional<CPreviewBase>>> outputBases;
    // What the controls are put to, and what Wanted() is compared with to tell whether there is
    // anything to apply.
    CChoices current;
    // Apply replaces this after it has written the record, without a new look.
    CNoticeState notice;
    // Fixed for the life of the look, so that previews drawn one after another show the same date.
    CDateFields date;
};

// Runs in a worker thread: the check waits for a run that holds the placement, and decoding a
// large picture takes a while, neither of which may stop the window from drawing.
std::unique_ptr<CLook> LookAtFiles() {
    // Works on objects of its own and touches no widget, since GTK may be used from the main
    // thread alone; the finished look is handed over whole.
    auto look = std::make_unique<CLook>();
    {
        CSetupRun run;
        look->check = run.Check();
        // Held only for the check: a run, or the setup that Apply starts, may take it at once.
        run.Release();
    }
    // The same two folders serve the pictures, the choices and the notice's record, and Apply
    // later writes the record through them.
    look->folders = {PosixUserSettingsFolder(), PosixUserDataFolder()};
    look->base = MakePreviewBase(look->check, look->folders);
    look->current = CurrentChoices(look->check, look->folders);
    // With a single output `base` is enough and the list stays empty. The current choices have to
    // be read before this, as the loop goes by their output's name.
    if (look->check.outputs.size() > 1) {
        for (const CScreenOutput& output : look->check.outputs) {
            // The current output is left out because `base` already holds its picture, and
            // PreviewBaseFor looks there first.
            if (output.name != look->current.output) {
                look->outputBases.emplace_back(output.name,
                                               MakePreviewBase(look->check, look->folders, output));
            }
        }
    }
    look->notice = ReadNoticeState(look->folders);
    // A platform object of this thread's own; the window draws its previews with another,
    // m_pPlatform, in the main thread.
    const std::unique_ptr<IPlatform> platform = CreatePosixPlatform();
    // The date that the check planned for comes first, then the local clock, and default fields if
    // the clock cannot be read.
    look->date = look->check.plan.date ? *look->check.plan.date
                                       : platform->ReadLocalDate().value_or(CDateFields{});
    return look;
}

// The corners' buttons in the order of kCornerNames: "bottom-right" shows as "Bottom Right".
constexpr const char* kCornerTitles[] = {N_("Top Left"), N_("Top Right"), N_("Bottom Left"),
                                         N_("Bottom Right")};
// This compares the counts, not the order: titles that are swapped still compile, and the buttons
// would then name the wrong corners.
static_assert(std::size(kCornerTitles) == std::size(kCornerNames));

// What a style's swatch shows and what a screen reader reads of it, whole texts each, for the
// languages whose adjective takes the ending of its noun.
struct CStyleTitles {
    // The key, compared with the entries of kDialSetStyles.
    std::string_view style;
    // N_ marks a text for the translators and leaves it as it is, which a constant table needs; _
    // looks the translation up when the button is built.
    const char* title;
    const char* dials;
    const char* monthDial;
};
constexpr CStyleTitles kStyleTitles[] = {
    {"light", N_("Light"), N_("Light dials"), N_("Light month dial")},
    {"dark", N_("Dark"), N_("Dark dials"), N_("Dark month dial")},
};

// The text after the label of a line of the check: "verdict: a run now ..." gives "a run now
// ...". The check ends with its verdict.
std::string VerdictOf(const CCheck& check) {
    // A check without lines gives an empty text, as back() on an empty vector is undefined.
    if (check.lines.empty()) {
        return {};
    }
    const std::string& line = check.lines.back();
    // The first colon with a space after it ends the label, so later ones stay in the text. For
    // "verdict: a run" the colon is at 7 and the text starts at 9; a line without a label is
    // returned whole.
    const std::size_t colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// The titles of a style; every style has them.
constexpr const CStyleTitles* FindStyleTitles(std::string_view style) {
    // Gives null for a style that the table lacks. It is constexpr so that EveryStyleTitled can
    // run it while compiling.
    for (const CStyleTitles& titles : kStyleTitles) {
        if (titles.style == style) {
            return &titles;
        }
    }
    return nullptr;
}

// Goes through kDialSetStyles and not through the table, so a style added there without titles
// stops the build.
constexpr bool EveryStyleTitled() {
    for (std::string_view style : kDialSetStyles) {
        if (FindStyleTitles(style) == nullptr) {
            return false;
        }
    }
    return true;
}
// StyleTitles relies on this when it dereferences the search's result without a test.
static_assert(EveryStyleTitled(), "a dial-set style lacks its titles in kStyleTitles");

// The style has to be an entry of kDialSetStyles; for another one the search gives null and there
// is nothing to refer to.
const CStyleTitles& StyleTitles(std::string_view style) {
    return *FindStyleTitles(style);
}

// Changes one byte at most. The cast to unsigned char is needed because toupper is undefined for a
// negative char, which a byte of a UTF-8 letter can be.
std::string Capitalised(std::string text) {
    if (!text.empty()) {
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    }
    return text;
}

// The -1 ends GTK's variable list of properties and values; without it the call would read on past
// its arguments.
void SetAccessibleLabel(GtkWidget* widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
}

class CSettingsWindow {
public:
    // The object has to be made with new and not deleted by its maker, because the window deletes
    // it through the data that Build attaches.
    explicit CSettingsWindow(AdwApplication* application);

private:
    void Build();
    GtkWidget* BuildChoices();
    void ShowOutputs();
    // The pointer leads into m_pLook and is good until ShowLook puts another look in its place.
    // Null means that there is no picture to draw on.
    const CPreviewBase* PreviewBaseFor(const CChoices& wanted) const;
    void StartLook();
    void ShowLook(std::unique_ptr<CLook> look);
    void ShowCheck();
    void ChoicesChanged();
    void ShowPreview();
    // An empty status leaves the verdict's title as it is.
    void SetBusy(bool busy, const std::string& status);
    // Runs calendar-dials-setup with the options, then looks at the files again.
    void RunSetup(const std::vector<std::string>& options, const std::string& what);
    void SetupEnded(GSubprocess* process, GAsyncResult* result, const std::string& what);
    CChoices Wanted() const;
    // Needs a look, so its callers test m_pLook first.
    bool NoticeChanges() const {
        // The switch says "tell me" while the record says "off", so equal values mean a change.
        // With `off` false the switch starts on, and 1 == 0 gives no change; turned off, 0 == 0
        // gives one.
        return gtk_switch_get_active(GTK_SWITCH(m_pNotice)) == m_pLook->notice.off;
    }
    void Apply();

    AdwApplication* m_pApplication;
    // A reference held on the window keeps this object as well, since the data that Build attaches
    // deletes it when the window is finalised. StartLook and RunSetup count on that for their
    // callbacks.
    GtkWidget* m_pWindow = nullptr;
    AdwToastOverlay* m_pToasts = nullptr;
    GtkWidget* m_pPreview = nullptr;
    GtkWidget* m_pPreviewNote = nullptr;
    GtkWidget* m_pVerdictTitle = nullptr;
    GtkWidget* m_pVerdict = nullptr;
    GtkWidget* m_pProblems = nullptr;
    GtkWidget* m_pFixAll = nullptr;
    GtkWidget* m_pDetails = nullptr;
    GtkWidget* m_pDetailLines = nullptr;
    GtkWidget* m_pChanges = nullptr;
    GtkWidget* m_pChangeLines = nullptr;
    // The rows that ShowCheck added, kept so that the next ShowCheck can take out these and leave
    // the verdict's row in the same group.
    std::vector<GtkWidget*> m_problemRows;
    GtkWidget* m_pOutputRow = nullptr;
    GtkWidget* m_pOutputBox = nullptr;
    // The outputs' toggle buttons, each with the name of its output.
    std::vector<std::pair<GtkWidget*, std::string>> m_outputButtons;
    // The index is the CCorner value: Wanted() casts it straight to the enumeration.
    GtkWidget* m_pCorners[std::size(kCornerNames)] = {};
    GtkWidget* m_pMargin = nullptr;
    // Indexed as kDialSetStyles is, and read back that way by Wanted().
    GtkWidget* m_pSets[std::size(kDialSetStyles)] = {};
    GtkWidget* m_pBlend = nullptr;
    GtkWidget* m_pNotice = nullptr;
    GtkWidget* m_pApply = nullptr;
    GtkWidget* m_pRevert = nullptr;
    GtkWidget* m_pChoicesGroup = nullptr;

    std::unique_ptr<IPlatform> m_pPlatform = CreatePosixPlatform();
    // Null until the first look ends, so what a signal can reach before then has to test it or sit
    // behind an insensitive button.
    std::unique_ptr<CLook> m_pLook;
    // Set from the start of a look or a setup run until ShowLook, so that two runs of the setup do
    // not overlap.
    bool m_bBusy = false;
    // Set while the window itself puts the controls to what the files hold.
    bool m_bShowingFiles = false;
};

// The window is presented before the look starts, so it is on the screen with its "Checking…"
// while the worker waits or decodes. Build comes first, as StartLook writes to the widgets.
CSettingsWindow::CSettingsWindow(AdwApplication* application) : m_pApplication(application) {
    Build();
    gtk_window_present(GTK_WINDOW(m_pWindow));
    StartLook();
}

void CSettingsWindow::Build() {
    // Made for the application, which runs on for as long as it has a window.
    m_pWindow = adw_application_window_new(GTK_APPLICATION(m_pApplication));
    gtk_window_set_title(GTK_WINDOW(m_pWindow), "Calendar Dials");
    gtk_window_set_default_size(GTK_WINDOW(m_pWindow), 680, 680);
    // The window owns this object: it goes when the window does.
    g_object_set_data_full(G_OBJECT(m_pWindow), "settings-window", this,
                           [](gpointer self) { delete static_cast<CSettingsWindow*>(self); });

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* header = adw_header_bar_new();
    m_pRevert = gtk_button_new_with_label(_("Revert").c_str());
    gtk_widget_set_tooltip_text(m_pRevert,
                                _("Put the choices back to what your files hold").c_str());
    m_pApply = gtk_button_new_with_label(_("Apply").c_str());
    gtk_widget_add_css_class(m_pApply, "suggested-action");
    gtk_widget_set_tooltip_text(
        m_pApply, _("Write the choices and stamp the wallpaper with them (Ctrl+S)").c_str());
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), m_pRevert);
    adw_header_bar_pack_end(ADW_HEADER_BAR(header), m_pApply);
    gtk_box_append(GTK_BOX(content), header);

    m_pToasts = ADW_TOAST_OVERLAY(adw_toast_overlay_new());
    // Gives the page all the height that the header bar leaves.
    gtk_widget_set_vexpand(GTK_WIDGET(m_pToasts), TRUE);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    // With no sideways scrolling the page has to fit the window's width, so long texts wrap
    // instead of running out of view.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 640);
    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 24);
    gtk_widget_set_margin_top(page, 24);
    gtk_widget_set_margin_bottom(page, 24);
    gtk_widget_set_margin_start(page, 12);
    gtk_widget_set_margin_end(page, 12);

    // The preview: the screen as it will look.
    m_pPreview = gtk_picture_new();
    // Lets the picture be drawn smaller than its texture; otherwise a canvas of the screen's size
    // would force the window to at least that size.
    gtk_picture_set_can_shrink(GTK_PICTURE(m_pPreview), TRUE);
    gtk_picture_set_content_fit(GTK_PICTURE(m_pPreview), GTK_CONTENT_FIT_CONTAIN);
    // The height is a minimum of 280 pixels, so the page does not jump when the first picture
    // arrives; -1 leaves the width to the layout.
    gtk_widget_set_size_request(m_pPreview, -1, 280);
    gtk_widget_add_css_class(m_pPreview, "card");
    SetAccessibleLabel(m_pPreview, _("Preview of the screen"));
    // Stays until the first ShowPreview replaces it.
    m_pPreviewNote = gtk_label_new(_("Looking at your wallpaper…").c_str());
    gtk_widget_add_css_class(m_pPreviewNote, "dim-label");
    gtk_label_set_wrap(GTK_LABEL(m_pPreviewNote), TRUE);
    gtk_box_append(GTK_BOX(page), m_pPreview);
    gtk_box_append(GTK_BOX(page), m_pPreviewNote);

    // The verdict and the problems, each with its fix.
    m_pProblems = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(m_pProblems), _("Check").c_str());
    m_pFixAll = gtk_button_new_with_label(_("Fix All").c_str());
    gtk_widget_set_valign(m_pFixAll, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(m_pFixAll,
                                _("Make every change that the check names, in order").c_str());
    // Hidden until ShowCheck finds a problem that comes with a fix.
    gtk_widget_set_visible(m_pFixAll, FALSE);
    adw_preferences_group_set_header_suffix(ADW_PREFERENCES_GROUP(m_pProblems), m_pFixAll);
    GtkWidget* verdictRow = adw_action_row_new();
    // Doubles as the status line: SetBusy writes "Checking…" or "Applying…" here, and ShowCheck
    // puts the verdict back.
    m_pVerdictTitle = gtk_label_new(_("Checking…").c_str());
    gtk_widget_add_css_class(m_pVerdictTitle, "heading");
    gtk_label_set_xalign(GTK_LABEL(m_pVerdictTitle), 0);
    gtk_label_set_wrap(GTK_LABEL(m_pVerdictTitle), TRUE);
    m_pVerdict = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_pVerdict), 0);
    gtk_label_set_wrap(GTK_LABEL(m_pVerdict), TRUE);
    gtk_label_set_selectable(GTK_LABEL(m_pVerdict), FALSE);
    GtkWidget* verdictBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_hexpand(verdictBox, TRUE);
    gtk_widget_set_margin_top(verdictBox, 12);
    gtk_widget_set_margin_bottom(verdictBox, 12);
    gtk_box_append(GTK_BOX(verdictBox), m_pVerdictTitle);
    gtk_box_append(GTK_BOX(verdictBox), m_pVerdict);
    adw_action_row_add_prefix(ADW_ACTION_ROW(verdictRow), verdictBox);
    // The row has no title, as its text sits in the box before it, so a screen reader needs this
    // label to name it.
    SetAccessibleLabel(verdictRow, _("Verdict"));
    // Added while the group is still empty, so that the problem rows of ShowCheck come below it.
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pProblems), verdictRow);
    gtk_box_append(GTK_BOX(page), m_pProblems);

    // Sets m_pChoicesGroup and the controls in it, which SetBusy needs at the end of Build.
    gtk_box_append(GTK_BOX(page), BuildChoices());

    // What the check found, line by line, as calendar-dials-setup prints it.
    GtkWidget* detailsGroup = adw_preferences_group_new();
    m_pDetails = adw_expander_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_pDetails),
                                  _("What the check found").c_str());
    m_pDetailLines = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_pDetailLines), 0);
    gtk_label_set_wrap(GTK_LABEL(m_pDetailLines), TRUE);
    // Breaks inside a word where the word alone is wider than the line, as a long path can be;
    // breaking at spaces only would widen the page.
    gtk_label_set_wrap_mode(GTK_LABEL(m_pDetailLines), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_selectable(GTK_LABEL(m_pDetailLines), TRUE);
    // The four setters have the same signature, so one loop over their addresses gives the label
    // its margin on all sides.
    for (auto* margin : {gtk_widget_set_margin_start, gtk_widget_set_margin_end,
                         gtk_widget_set_margin_top, gtk_widget_set_margin_bottom}) {
        margin(m_pDetailLines, 12);
    }
    adw_expander_row_add_row(ADW_EXPANDER_ROW(m_pDetails), m_pDetailLines);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(detailsGroup), m_pDetails);
    // What calendar-dials-setup printed when the window last ran it: what each change did, or
    // why it made none.
    m_pChanges = adw_expander_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_pChanges),
                                  _("What the last change did").c_str());
    m_pChangeLines = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_pChangeLines), 0);
    gtk_label_set_wrap(GTK_LABEL(m_pChangeLines), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(m_pChangeLines), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_selectable(GTK_LABEL(m_pChangeLines), TRUE);
    for (auto* margin : {gtk_widget_set_margin_start, gtk_widget_set_margin_end,
                         gtk_widget_set_margin_top, gtk_widget_set_margin_bottom}) {
        margin(m_pChangeLines, 12);
    }
    adw_expander_row_add_row(ADW_EXPANDER_ROW(m_pChanges), m_pChangeLines);
    // Comes into view in SetupEnded, once there is output to show.
    gtk_widget_set_visible(m_pChanges, FALSE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(detailsGroup), m_pChanges);
    gtk_box_append(GTK_BOX(page), detailsGroup);

    adw_clamp_set_child(ADW_CLAMP(clamp), page);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), clamp);
    adw_toast_overlay_set_child(m_pToasts, scrolled);
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_pToasts));
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(m_pWindow), content);

    // The swapped form passes `this` as the handler's first argument. The plus turns the lambda
    // into a plain function pointer, which G_CALLBACK can cast.
    g_signal_connect_swapped(m_pApply, "clicked",
                             G_CALLBACK(+[](CSettingsWindow* self) { self->Apply(); }), this);
    // Reads no file: ShowCheck puts the controls back from the look in memory. It needs m_pLook,
    // and the button stays insensitive until ChoicesChanged has one.
    g_signal_connect_swapped(m_pRevert, "clicked", G_CALLBACK(+[](CSettingsWindow* self) {
                                 self->ShowCheck();
                             }),
                             this);
    // One run with a single option for the whole list, where a problem's own button passes that
    // problem's options.
    g_signal_connect_swapped(m_pFixAll, "clicked", G_CALLBACK(+[](CSettingsWindow* self) {
                                 self->RunSetup({"--fix"}, N_("Fixed"));
                             }),
                             this);

    // Ctrl+S applies and Ctrl+W closes, as in other GNOME applications: the window's own
    // actions, with the application's accelerators.
    GSimpleAction* apply = g_simple_action_new("apply", nullptr);
    g_signal_connect_swapped(apply, "activate", G_CALLBACK(+[](CSettingsWindow* self) {
                                 // An accelerator reaches the action whatever state the button is
                                 // in, so the test is made here. Going through the button's signal
                                 // keeps one path into Apply.
                                 if (gtk_widget_is_sensitive(self->m_pApply)) {
                                     g_signal_emit_by_name(self->m_pApply, "clicked");
                                 }
                             }),
                             this);
    g_action_map_add_action(G_ACTION_MAP(m_pWindow), G_ACTION(apply));
    // The window's action map holds its own reference, so the one from g_simple_action_new is
    // given back.
    g_object_unref(apply);
    // The list of keys has to end with a null, by which GTK finds its end.
    static const char* const kApplyKeys[] = {"<Control>s", nullptr};
    static const char* const kCloseKeys[] = {"<Control>w", nullptr};
    // The "win." prefix names the window's action map, where "apply" was added above;
    // "window.close" is an action that GTK's windows bring with them.
    gtk_application_set_accels_for_action(GTK_APPLICATION(m_pApplication), "win.apply",
                                          kApplyKeys);
    gtk_application_set_accels_for_action(GTK_APPLICATION(m_pApplication), "window.close",
                                          kCloseKeys);
    // Comes last because it greys the two groups and both header buttons, which must exist by now.
    // The empty status keeps the "Checking…" set above.
    SetBusy(true, "");
}

// Builds the controls without values from the files; those come with ShowCheck. The group is both
// kept in m_pChoicesGroup, for SetBusy, and returned for the page.
GtkWidget* CSettingsWindow::BuildChoices() {
    m_pChoicesGroup = adw_preferences_group_new();
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(m_pChoicesGroup), _("Dials").c_str());
    adw_preferences_group_set_description(
        ADW_PREFERENCES_GROUP(m_pChoicesGroup),
        _("Nothing is written until you apply; the preview shows each choice at once.").c_str());

    // One handler for the notify signals of the fixed controls, with the object, the property and
    // the window as its arguments. It does not ask which control changed, as ChoicesChanged reads
    // them all again.
    auto changed = G_CALLBACK(+[](GObject*, GParamSpec*, CSettingsWindow* self) {
        self->ChoicesChanged();
    });

    // The output, where the session has several: one toggle button for each, as the check
    // reads them; the corner is of the part of the picture that it shows.
    m_pOutputRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_pOutputRow), _("Output").c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(m_pOutputRow),
                                _("The screen whose part of the picture shows the dials").c_str());
    m_pOutputBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(m_pOutputBox, "linked");
    gtk_widget_set_valign(m_pOutputBox, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(m_pOutputRow), m_pOutputBox);
    // ShowOutputs shows the row when a look finds more than one output.
    gtk_widget_set_visible(m_pOutputRow, FALSE);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pChoicesGroup), m_pOutputRow);

    // The corner: one of four, as toggle buttons in a group, or none for where they are now.
    GtkWidget* cornerRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(cornerRow), _("Corner").c_str());
    adw_action_row_set_subtitle(ADW_ACTION_ROW(cornerRow),
                                _("Of the part of the picture that the screen shows").c_str());
    GtkWidget* corners = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(corners), 4);
    gtk_grid_set_column_spacing(GTK_GRID(corners), 4);
    gtk_widget_set_margin_top(corners, 6);
    gtk_widget_set_margin_bottom(corners, 6);
    // The index gives the cell: the remainder by 2 is the column and the quotient the row, so 2
    // goes to column 0, row 1, which is Bottom Left.
    for (std::size_t index = 0; index < std::size(kCornerNames); ++index) {
        const std::string title = _(kCornerTitles[index]);
        GtkWidget* button = gtk_toggle_button_new_with_label(title.c_str());
        SetAccessibleLabel(button, title);
        // The first button has no group to join; the others join its group, which lets one at most
        // be pressed at a time.
        if (index > 0) {
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button),
                                        GTK_TOGGLE_BUTTON(m_pCorners[0]));
        }
        // CCorner's order: top-left, top-right, bottom-left, bottom-right.
        gtk_grid_attach(GTK_GRID(corners), button, static_cast<int>(index % 2),
                        static_cast<int>(index / 2), 1, 1);
        // A move from one corner to another changes two buttons, so the handler runs for both.
        g_signal_connect(button, "notify::active", changed, this);
        m_pCorners[index] = button;
    }
    adw_action_row_add_suffix(ADW_ACTION_ROW(cornerRow), corners);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pChoicesGroup), cornerRow);

    GtkWidget* marginRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(marginRow), _("_Margin").c_str());
    // Makes the underscore in "_Margin" mark the access key instead of showing as a character.
    adw_preferences_row_set_use_underline(ADW_PREFERENCES_ROW(marginRow), TRUE);
    adw_action_row_set_subtitle(ADW_ACTION_ROW(marginRow), _("Pixels from the corner").c_str());
    // The range keeps what Wanted() reads between 0 and kMaxMargin, in steps of one pixel.
    m_pMargin = gtk_spin_button_new_with_range(0, kMaxMargin, 1);
    // A starting value, set before the handler is connected so that it reports no change;
    // ShowCheck replaces it with the margin of the files.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_pMargin), 40);
    gtk_widget_set_valign(m_pMargin, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(marginRow), m_pMargin);
    // The row names its control, as a screen reader reads it: a name of its own would be read
    // after the row's.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(marginRow), m_pMargin);
    g_signal_connect(m_pMargin, "notify::value", changed, this);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pChoicesGroup), marginRow);

    // The dial sets as swatches: each set's month dial.
    GtkWidget* setRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(setRow), _("Dial Set").c_str());
    GtkWidget* sets = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_top(sets, 6);
    gtk_widget_set_margin_bottom(sets, 6);
    const std::string programFolder =
        CCalendarDialsApp().GetModuleDirectory(*m_pPlatform);
    for (std::size_t index = 0; index < std::size(kDialSetStyles); ++index) {
        // The static_assert on kStyleTitles covers the entries of kDialSetStyles, so this lookup
        // finds its titles.
        const CStyleTitles& titles = StyleTitles(kDialSetStyles[index]);
        const std::string title = _(titles.title);
        GtkWidget* button = gtk_toggle_button_new();
        GtkWidget* swatch = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        const std::string month =
            DialSetFolder(programFolder, std::string(kDialSetStyles[index])) + "tuki.png";
        // If the file cannot be loaded the picture stays empty, and the title below still tells
        // the styles apart.
        GtkWidget* picture = gtk_picture_new_for_filename(month.c_str());
        gtk_widget_set_size_request(picture, 48, 48);
        // The image has a label of its own, apart from the one that names the whole button.
        gtk_accessible_update_property(GTK_ACCESSIBLE(picture), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       _(titles.monthDial).c_str(), -1);
        gtk_box_append(GTK_BOX(swatch), picture);
        gtk_box_append(GTK_BOX(swatch), gtk_label_new(title.c_str()));
        gtk_button_set_child(GTK_BUTTON(button), swatch);
        SetAccessibleLabel(button, _(titles.dials));
        if (index > 0) {
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), GTK_TOGGLE_BUTTON(m_pSets[0]));
        }
        g_signal_connect(button, "notify::active", changed, this);
        gtk_box_append(GTK_BOX(sets), button);
        m_pSets[index] = button;
    }
    adw_action_row_add_suffix(ADW_ACTION_ROW(setRow), sets);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pChoicesGroup), setRow);

    GtkWidget* blendRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(blendRow),
                                  _("_Blend Onto the Picture").c_str());
    adw_preferences_row_set_use_underline(ADW_PREFERENCES_ROW(blendRow), TRUE);
    adw_action_row_set_subtitle(
        ADW_ACTION_ROW(blendRow),
        _("Lay the round dials onto your picture, with no square tile").c_str());
    m_pBlend = gtk_switch_new();
    gtk_widget_set_valign(m_pBlend, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(blendRow), m_pBlend);
    // A click anywhere on the row, or its access key, works the switch.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(blendRow), m_pBlend);
    g_signal_connect(m_pBlend, "notify::active", changed, this);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pChoicesGroup), blendRow);

    GtkWidget* noticeRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(noticeRow), _("_Tell Me at Login").c_str());
    adw_preferences_row_set_use_underline(ADW_PREFERENCES_ROW(noticeRow), TRUE);
    adw_action_row_set_subtitle(ADW_ACTION_ROW(noticeRow),
                                _("A notification when the dials would not show, once for each "
                                "problem").c_str());
    // On means that the notice is wanted, the opposite of the `off` that the record holds.
    m_pNotice = gtk_switch_new();
    gtk_widget_set_valign(m_pNotice, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(noticeRow), m_pNotice);
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(noticeRow), m_pNotice);
    g_signal_connect(m_pNotice, "notify::active", changed, this);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pChoicesGroup), noticeRow);
    return m_pChoicesGroup;
}

// The outputs' buttons, made again for the outputs that the last look found; shown only where
// there is more than one to choose from.
void CSettingsWindow::ShowOutputs() {
    // The names can differ from one look to the next, so the old buttons go first and none is
    // reused.
    for (const auto& [button, name] : m_outputButtons) {
        gtk_box_remove(GTK_BOX(m_pOutputBox), button);
    }
    // Cleared before the early return below: Wanted() goes through this list, and it must not meet
    // buttons that have left the box.
    m_outputButtons.clear();
    const std::vector<CScreenOutput>& outputs = m_pLook->check.outputs;
    gtk_widget_set_visible(m_pOutputRow, outputs.size() > 1);
    if (outputs.size() <= 1) {
        return;
    }
    for (const CScreenOutput& output : outputs) {
        GtkWidget* button = gtk_toggle_button_new_with_label(output.name.c_str());
        // Gives a text such as "1920 × 1080, primary", used for both the tooltip and the screen
        // reader's description.
        std::string about =
            std::to_string(output.size.width) + " × " + std::to_string(output.size.height);
        if (output.primary) {
            about += _(", primary");
        }
        gtk_widget_set_tooltip_text(button, about.c_str());
        SetAccessibleLabel(button, output.name);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, about.c_str(), -1);
        // The list is empty just for the first button, which the later ones then join as a group.
        if (!m_outputButtons.empty()) {
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button),
                                        GTK_TOGGLE_BUTTON(m_outputButtons.front().first));
        }
        // Set before the handler is connected, so that building the row does not count as a
        // choice.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button),
                                     m_pLook->current.output == output.name);
        g_signal_connect(button, "notify::active",
                         G_CALLBACK(+[](GObject*, GParamSpec*, CSettingsWindow* self) {
                             self->ChoicesChanged();
                         }),
                         this);
        gtk_box_append(GTK_BOX(m_pOutputBox), button);
        m_outputButtons.emplace_back(button, output.name);
    }
}

// Needs a look. Null stands both for a picture that could not be decoded and for an output that
// the look does not know.
const CPreviewBase* CSettingsWindow::PreviewBaseFor(const CChoices& wanted) const {
    // With one output there are no buttons, Wanted() keeps the current name, and the search ends
    // here.
    if (wanted.output == m_pLook->current.output) {
        return m_pLook->base ? &*m_pLook->base : nullptr;
    }
    for (const auto& [name, base] : m_pLook->outputBases) {
        if (name == wanted.output) {
            return base ? &*base : nullptr;
        }
    }
    return nullptr;
}

// Greys the window while a look or the setup runs, and gives the two groups back afterwards.
void CSettingsWindow::SetBusy(bool busy, const std::string& status) {
    m_bBusy = busy;
    gtk_widget_set_sensitive(m_pChoicesGroup, !busy);
    gtk_widget_set_sensitive(m_pProblems, !busy);
    // Apply and Revert are switched off here but not on again: whether they may be used depends on
    // there being changes, which ChoicesChanged works out.
    if (busy) {
        gtk_widget_set_sensitive(m_pApply, FALSE);
        gtk_widget_set_sensitive(m_pRevert, FALSE);
    }
    if (!status.empty()) {
        gtk_label_set_text(GTK_LABEL(m_pVerdictTitle), status.c_str());
    }
}

// Starts the chain that fills the window: LookAtFiles in a worker thread, then ShowLook in the
// main loop. It also runs after a setup run, to show what that left.
void CSettingsWindow::StartLook() {
    SetBusy(true, _("Checking…"));
    // The task's callback runs in the main context of the thread that made the task, so ShowLook
    // may touch widgets.
    GTask* task = g_task_new(nullptr, nullptr,
                             +[](GObject*, GAsyncResult* result, gpointer self) {
                                 // Propagating the pointer takes it out of the task, so from here
                                 // the unique_ptr owns the look.
                                 auto* look = static_cast<CLook*>(
                                     g_task_propagate_pointer(G_TASK(result), nullptr));
                                 static_cast<CSettingsWindow*>(self)->ShowLook(
                                     std::unique_ptr<CLook>(look));
                             },
                             this);
    // The window stays until the look ends.
    g_object_ref(m_pWindow);
    // The task takes over the reference and drops it when it goes, which keeps `this` alive for
    // the callback.
    g_task_set_task_data(task, m_pWindow, g_object_unref);
    g_task_run_in_thread(task, +[](GTask* running, gpointer, gpointer, GCancellable*) {
        // release() gives the look to the task; the function passed with it deletes the look if
        // nobody collects the result.
        g_task_return_pointer(running, LookAtFiles().release(),
                              [](gpointer look) { delete static_cast<CLook*>(look); });
    });
    // The running task holds a reference to itself, so the local one can go at once.
    g_object_unref(task);
}

void CSettingsWindow::ShowLook(std::unique_ptr<CLook> look) {
    // The old look is destroyed here, and with it whatever a pointer from PreviewBaseFor led to.
    m_pLook = std::move(look);
    // Has to come before ShowCheck, whose last step enables Apply and Revert only when the window
    // is not busy.
    SetBusy(false, "");
    ShowCheck();
}

// The verdict, the problems and the details, and the controls put to what the files hold.
void CSettingsWindow::ShowCheck() {
    const CCheck& check = m_pLook->check;
    // The title goes by the list of problems, not by the wording of the check's last line.
    const bool good = check.problems.empty();
    gtk_label_set_text(GTK_LABEL(m_pVerdictTitle),
                       (good ? _("The dials will show") : _("The dials would not show")).c_str());
    // The line becomes a sentence: "verdict: nothing to do" shows as "Nothing to do."
    const std::string verdict = Capitalised(VerdictOf(check)) + ".";
    gtk_label_set_text(GTK_LABEL(m_pVerdict), verdict.c_str());

    for (GtkWidget* row : m_problemRows) {
        adw_preferences_group_remove(ADW_PREFERENCES_GROUP(m_pProblems), row);
    }
    m_problemRows.clear();
    bool anyFix = false;
    for (const CProblem& problem : check.problems) {
        GtkWidget* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), _("Problem").c_str());
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), Capitalised(problem.text).c_str());
        // Shows the problem's text as it stands; read as markup, an "&" or a "<" in it would break
        // the row.
        adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row), FALSE);
        adw_action_row_set_icon_name(ADW_ACTION_ROW(row), "dialog-warning-symbolic");
        // A problem without options for a fix gets a row that tells of it, with no button.
        if (!problem.fix.empty()) {
            anyFix = true;
            GtkWidget* button = gtk_button_new_with_label(_("Fix").c_str());
            gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
            const std::string command = FixCommand(problem.fix);
            gtk_widget_set_tooltip_text(button, command.c_str());
            SetAccessibleLabel(button, _("Fix: ") + problem.text);
            // A copy that belongs to the button and is deleted with it, so the click does not
            // depend on the look's list still being there.
            auto* options = new std::vector<std::string>(problem.fix);
            g_object_set_data_full(
                G_OBJECT(button), "fix", options,
                [](gpointer data) { delete static_cast<std::vector<std::string>*>(data); });
            g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkWidget* clicked, gpointer self) {
                                 const auto* fix = static_cast<std::vector<std::string>*>(
                                     g_object_get_data(G_OBJECT(clicked), "fix"));
                                 static_cast<CSettingsWindow*>(self)->RunSetup(*fix, N_("Fixed"));
                             }),
                             this);
            adw_action_row_add_suffix(ADW_ACTION_ROW(row), button);
        }
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(m_pProblems), row);
        m_problemRows.push_back(row);
    }
    gtk_widget_set_visible(m_pFixAll, anyFix);

    std::string details;
    for (const std::string& line : check.lines) {
        // The line break goes before each line but the first, so the text does not end with an
        // empty line.
        details += (details.empty() ? "" : "\n") + line;
    }
    gtk_label_set_text(GTK_LABEL(m_pDetailLines), details.c_str());

    // The controls as the files are: no corner chosen, the set and the blend that they hold.
    m_bShowingFiles = true;
    const CChoices& current = m_pLook->current;
    // From the flag set above until it is cleared, ChoicesChanged returns at once; otherwise each
    // control set here would draw a preview from a half-set window.
    ShowOutputs();
    // Code can release the pressed button of a group, which leaves none pressed: the dials stay
    // where they are.
    for (GtkWidget* corner : m_pCorners) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(corner), FALSE);
    }
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(m_pMargin), current.margin);
    // Where the files hold the user's own pictures the style is empty and both comparisons fail,
    // so no swatch is pressed.
    for (std::size_t index = 0; index < std::size(kDialSetStyles); ++index) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(m_pSets[index]),
                                     StyleOf(current.dialSet) == kDialSetStyles[index]);
    }
    gtk_switch_set_active(GTK_SWITCH(m_pBlend), current.blend);
    gtk_switch_set_active(GTK_SWITCH(m_pNotice), !m_pLook->notice.off);
    m_bShowingFiles = false;
    // One call for all the controls together: it finds what differs from the files, sets the
    // buttons and draws the preview.
    ChoicesChanged();
}

// Reads the choices off the controls. It needs a look, as the set's name and the output fall back
// on what the files hold.
CChoices CSettingsWindow::Wanted() const {
    CChoices wanted;
    // With no button pressed the corner stays empty, which also makes ChoicesChanged grey the
    // margin.
    for (std::size_t index = 0; index < std::size(kCornerNames); ++index) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_pCorners[index]))) {
            wanted.corner = static_cast<CCorner>(index);
        }
    }
    wanted.margin = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(m_pMargin));
    // The swatches choose the style; the set stays in the language that the user has.
    for (std::size_t index = 0; index < std::size(kDialSetStyles); ++index) {
        // The swatch of the current style gives back the current name whole, so pressing it is no
        // change; another one gives the bare style, such as "dark". With none pressed the set
        // stays empty.
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(m_pSets[index]))) {
            wanted.dialSet = StyleOf(m_pLook->current.dialSet) == kDialSetStyles[index]
                                 ? m_pLook->current.dialSet
                                 : std::optional<std::string>(kDialSetStyles[index]);
        }
    }
    wanted.blend = gtk_switch_get_active(GTK_SWITCH(m_pBlend));
    // The fallback for a session with one output, where there are no buttons to read.
    wanted.output = m_pLook->current.output;
    for (const auto& [button, name] : m_outputButtons) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
            wanted.output = name;
        }
    }
    return wanted;
}

// Runs after each change of a control: it decides whether there is something to apply or revert,
// then draws the preview.
void CSettingsWindow::ChoicesChanged() {
    // Skipped while ShowCheck sets the controls, and before the first look, when there is nothing
    // to compare with.
    if (m_bShowingFiles || !m_pLook) {
        return;
    }
    const CChoices wanted = Wanted();
    // The margin is a distance from the chosen corner.
    gtk_widget_set_sensitive(m_pMargin, wanted.corner.has_value());
    // No options from ApplyOptions means that the setup has nothing to do. The notice is asked
    // about apart, because the window writes that itself.
    const bool changes = !ApplyOptions(m_pLook->current, wanted).empty() || NoticeChanges();
    gtk_widget_set_sensitive(m_pApply, changes && !m_bBusy);
    gtk_widget_set_sensitive(m_pRevert, changes && !m_bBusy);
    ShowPreview();
}

// Draws in the main thread from the picture that the look has already decoded, so a change of
// choice reads no wallpaper again here.
void CSettingsWindow::ShowPreview() {
    const CChoices wanted = Wanted();
    const CPreviewBase* base = PreviewBaseFor(wanted);
    if (base == nullptr) {
        // Takes the old picture away, so that it does not pass for the output now chosen.
        gtk_picture_set_paintable(GTK_PICTURE(m_pPreview), nullptr);
        gtk_label_set_text(GTK_LABEL(m_pPreviewNote),
                           _("The wallpaper cannot be shown: see the check below.").c_str());
        return;
    }
    const std::optional<CPreview> preview =
        ComposePreview(*m_pPlatform, m_pLook->check, *base, wanted, m_pLook->date);
    if (!preview) {
        gtk_label_set_text(GTK_LABEL(m_pPreviewNote), _("The preview cannot be drawn.").c_str());
        return;
    }
    const std::vector<std::uint8_t> rgb = PackedRgb(preview->canvas);
    // g_bytes_new copies the pixels, so the texture does not depend on the vector, which ends with
    // this method.
    GBytes* bytes = g_bytes_new(rgb.data(), rgb.size());
    // The last argument is the length of a row in bytes. The rows are packed, three bytes a pixel,
    // so a canvas 1920 wide has rows of 5760.
    GdkTexture* texture = gdk_memory_texture_new(
        preview->canvas.Width(), preview->canvas.Height(), GDK_MEMORY_R8G8B8, bytes,
        static_cast<gsize>(preview->canvas.Width()) * 3);
    // The texture holds its own reference to the bytes, as the picture does to the texture below,
    // so both local ones are dropped.
    g_bytes_unref(bytes);
    gtk_picture_set_paintable(GTK_PICTURE(m_pPreview), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    // Three cases: dials on the screen as fitted, dials on the bare picture where the fitting is
    // unknown, or no dials, with the reason. The full stop is added for the label below.
    const std::string note =
        preview->dialsShown
            ? (base->view ? _("The screen as it will look")
                                  : _("The picture as it will look; how the screen "
                                      "fits it is not known"))
            : _("No dials shown: ") + preview->why;
    gtk_label_set_text(GTK_LABEL(m_pPreviewNote), (note + ".").c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_pPreview), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   note.c_str(), -1);
}

// Two writers in order: the window for the notice, then the setup for the rest. If the notice
// cannot be written, the setup is not started.
void CSettingsWindow::Apply() {
    if (m_bBusy || !m_pLook) {
        return;
    }
    // The notice's switch is the window's own file; the rest is the setup's to write.
    if (NoticeChanges()) {
        // Works on a copy, so a failed write leaves the look's notice as the file has it and the
        // change still counts as one to apply.
        CNoticeState notice = m_pLook->notice;
        notice.off = !notice.off;
        if (!WriteNoticeState(m_pLook->folders, notice)) {
            adw_toast_overlay_add_toast(
                m_pToasts, adw_toast_new((_("Cannot write ") + m_pLook->folders.settings +
                                          kLoginNoticeRecordName)
                                             .c_str()));
            return;
        }
        // From here NoticeChanges() is false, without reading the record again.
        m_pLook->notice = notice;
    }
    const std::vector<std::string> options = ApplyOptions(m_pLook->current, Wanted());
    // The notice alone had changed, so no setup is run; ChoicesChanged greys Apply and Revert
    // again.
    if (options.empty()) {
        adw_toast_overlay_add_toast(m_pToasts, adw_toast_new(_("Applied").c_str()));
        ChoicesChanged();
        return;
    }
    // Marked but not translated, because RunSetup compares the word with "Applied" and SetupEnded
    // translates it for the toast.
    RunSetup(options, N_("Applied"));
}

// Starts the setup and returns at once; SetupEnded takes over when the process ends. Apply, Fix
// and Fix All all come through here.
void CSettingsWindow::RunSetup(const std::vector<std::string>& options, const std::string& what) {
    if (m_bBusy || !m_pLook) {
        return;
    }
    // The setup beside this program, by its full path, with the options as separate
    // arguments: nothing passes through a shell.
    const std::string setup = m_pLook->check.programFolder + kSetupName;
    // These pointers lead into `setup` and `options`, which both last until the process has been
    // started.
    std::vector<const char*> argv = {setup.c_str()};
    for (const std::string& option : options) {
        argv.push_back(option.c_str());
    }
    // The argument list ends with a null, as the process call expects.
    argv.push_back(nullptr);
    GError* error = nullptr;
    // Errors go into the same pipe as the output, so SetupEnded gets one text to show.
    GSubprocess* process = g_subprocess_newv(
        argv.data(), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                   G_SUBPROCESS_FLAGS_STDERR_MERGE),
        &error);
    // The window is not yet busy here, so after the message the controls can be used as before.
    if (process == nullptr) {
        const std::string text = _("Cannot start ") + kSetupName + _(": ") +
                                 (error ? std::string(error->message) : _("unknown error"));
        // Cleared after its message has been copied into the text.
        g_clear_error(&error);
        adw_toast_overlay_add_toast(m_pToasts, adw_toast_new(text.c_str()));
        return;
    }
    // Compares the untranslated word, so the status is right in any language.
    SetBusy(true, what == "Applied" ? _("Applying…") : _("Fixing…"));
    struct CRunning {
        CSettingsWindow* window;
        GtkWidget* keep;
        std::string what;
    };
    // Keeps the window, and so this object, until the callback has run; `keep` carries the
    // reference there.
    g_object_ref(m_pWindow);
    // Reads the pipe while the setup runs, so a long output cannot fill it and hold the setup up.
    g_subprocess_communicate_utf8_async(
        process, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Deletes the record when the callback returns, whatever SetupEnded does.
            std::unique_ptr<CRunning> running(static_cast<CRunning*>(data));
            // Comes before the window's reference is dropped, since dropping the last one deletes
            // the object that this calls.
            running->window->SetupEnded(G_SUBPROCESS(source), result, running->what);
            // The reference that g_subprocess_newv gave to RunSetup.
            g_object_unref(source);
            g_object_unref(running->keep);
        },
        new CRunning{this, m_pWindow, what});
}

void CSettingsWindow::SetupEnded(GSubprocess* process, GAsyncResult* result,
                                 const std::string& what) {
    char* output = nullptr;
    GError* error = nullptr;
    // The order matters: the exit status may be asked for only after a normal exit, which `ended`
    // stands for below. A setup stopped by a signal counts as not ended.
    const bool ended = g_subprocess_communicate_utf8_finish(process, result, &output, nullptr,
                                                            &error) &&
                       g_subprocess_get_if_exited(process);
    g_clear_error(&error);
    // The setup's status is 0 when its changes were made and its check then passes. A 1 is
    // either a change that could not be made or a problem that remains; what it printed tells
    // which, so it is opened for the user.
    std::string text = _(what.c_str());
    const bool passed = ended && g_subprocess_get_exit_status(process) == 0;
    if (!ended) {
        text = kSetupName + _(" did not end normally");
    } else if (!passed) {
        text =
            _("Not every change could be made, or a problem remains: see what the last change did");
    }
    // Null where reading the output failed; the row then keeps what it had.
    if (output != nullptr) {
        std::string printed = output;
        // Takes off all the line breaks at the end, so "done\n\n" shows as "done" without empty
        // lines below.
        while (!printed.empty() && printed.back() == '\n') {
            printed.pop_back();
        }
        gtk_label_set_text(GTK_LABEL(m_pChangeLines), printed.c_str());
        gtk_widget_set_visible(m_pChanges, TRUE);
        // Also closes the row after a run that passed, if an earlier one had opened it.
        adw_expander_row_set_expanded(ADW_EXPANDER_ROW(m_pChanges), !passed);
    }
    g_free(output);
    adw_toast_overlay_add_toast(m_pToasts, adw_toast_new(text.c_str()));
    m_bBusy = false;
    // Looks again after a failed run too, since part of the changes may have been made. The window
    // goes straight back to busy until ShowLook.
    StartLook();
}

}  // namespace

// Returns the application's exit status once its last window has closed.
int RunSettingsApplication(int argc, char** argv) {
    AdwApplication* application = adw_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication* app) {
                         // One window: a second start shows the first.
                         GtkWindow* open =
                             gtk_application_get_active_window(GTK_APPLICATION(app));
                         // The application lists its open windows, so nothing of its own has to
                         // remember whether there is one.
                         if (open != nullptr) {
                             gtk_window_present(open);
                             return;
                         }
                         // The pointer is not kept: the constructor builds and presents the
                         // window, which then owns the object.
                         new CSettingsWindow(ADW_APPLICATION(app));
                     }),
                     nullptr);
    const int status = g_application_run(G_APPLICATION(application), argc, argv);
    g_object_unref(application);
    return status;
}
