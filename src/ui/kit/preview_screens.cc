/*
 * Builds the sample windows for the skin preview. PreviewScreens returns names paired with build
 * functions, and no window exists until a caller runs one. A build function loads its layout
 * through the kit, then fills controls found by object name with sample values. Variants run later
 * on a window that is already built, so they overwrite whatever the earlier state left there. The
 * windows have no parent, so the caller owns what it gets and must expect null when the layout did
 * not load.
 */
#include "ui/kit/preview_screens.h"

#include <json/json.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <functional>
#include <memory>

#include "base/file_util.h"
#include "base/json_util.h"
#include "context/languages.h"
#include "ui/kit/controls.h"
#include "ui/kit/kit.h"
#include "ui/kit/layout_catalog.h"
#include "ui/kit/text_format.h"

namespace kvx::ui::kit {

namespace {

std::string T(const char* id) { return Kit::Get().Text(id); }

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString Formatted(const char* id, const std::vector<std::string>& args) {
  return Q(FormatText(T(id), args));
}

// Turkish writes the percent sign before the number, so sample figures choose between "%62" and
// "62%".
bool IsTurkish() { return Kit::Get().language() == "tr"; }

// A window holding `layout`; null when the package lacks it.
QWidget* Window(const std::string& layout) {
  // The unique_ptr deletes the window when the layout fails to load; release() hands it to the
  // caller otherwise.
  auto window = std::make_unique<QWidget>();
  std::string error;
  if (Kit::Get().LoadLayout(layout, window.get(), &error) == nullptr) return nullptr;
  return window.release();
}

// Fills a tab box with component pages, as the windows do.
void AddPages(QWidget* window, const char* tabBox, const std::vector<std::string>& layouts) {
  auto* stack = FindControl<QStackedWidget>(window, tabBox);
  if (stack == nullptr) return;
  for (const std::string& layout : layouts) {
    auto* page = new QWidget;
    std::string error;
    // The result is ignored on purpose of position: a layout that fails to load still leaves a
    // blank page, so the pages after it keep their index for SelectPage.
    Kit::Get().LoadLayout(layout, page, &error);
    stack->addWidget(page);
  }
}

void Text(QWidget* root, const char* name, const QString& text) {
  SetText(FindControl(root, name), text);
}

void TextId(QWidget* root, const char* name, const char* id) {
  SetTextId(FindControl(root, name), id);
}

void Progress(QWidget* root, int percent) {
  if (auto* bar = FindControl<QProgressBar>(root, "progress")) bar->setValue(percent);
}

// The section member for the current language, else "en".
Json::Value Localized(const Json::Value& section) {
  const std::string& code = Kit::Get().language();
  // The section is const, so looking up a missing "en" yields a null value and inserts nothing. A
  // section that is no object gives null as well, and callers then read empty strings or loop zero
  // times.
  if (section.isObject() && section.isMember(code)) return section[code];
  return section.isObject() ? section["en"] : Json::Value();
}

Json::Value CommonConfig() {
  std::string text;
  Json::Value root;
  // The channel's own file wins; the general one is read only when the first read fails. When
  // neither can be read the result is a null value.
  if (!Kit::Get().package().ReadThemeFile("common_config_CHANNEL_VN.json", &text) &&
      !Kit::Get().package().ReadThemeFile("common_config.json", &text)) {
    return root;
  }
  kvx::base::ParseJson(text, &root);
  return root;
}

void AddLinkButton(QLayout* bar, const std::string& normal, const std::string& hot,
                   const std::string& tipId) {
  auto* button = new QPushButton;
  // The name is taken from the number of items before this button is added, so two buttons in a
  // row on an empty bar become "link_0" and "link_1". It has to be unique within the bar because
  // the style sheet below selects on it.
  button->setObjectName(Q("link_" + std::to_string(bar->count())));
  button->setCursor(Qt::PointingHandCursor);
  // Image names are relative to the main folder. cleanPath folds steps upward, so "../menu/a.png"
  // becomes "main/../menu/a.png" and then "menu/a.png", which the "skin:" search path can resolve.
  const QString normalPath = QDir::cleanPath(Q("main/" + normal));
  const QString hotPath = QDir::cleanPath(Q("main/" + hot));
  const QPixmap pixmap(QStringLiteral("skin:") + normalPath);
  // Uses the logical size, so a pixmap of 80 by 80 pixels with a device ratio of 2 gives a 40 by
  // 40 button. An image that does not load falls back to that same size, which keeps the button
  // visible in the layout.
  button->setFixedSize(pixmap.isNull() ? QSize(40, 40) : pixmap.deviceIndependentSize().toSize());
  // All three strings go into one arg() call, which fills the markers in a single pass; with
  // chained calls, a path containing "%2" would itself be rewritten.
  button->setStyleSheet(QStringLiteral("#%1 { border-image: url(skin:%2); } #%1:hover { "
                                       "border-image: url(skin:%3); }")
                            .arg(button->objectName(), normalPath, hotPath));
  if (!tipId.empty()) SetToolTipId(button, tipId);
  bar->addWidget(button);
}

void FillLinkBar(QWidget* window) {
  QWidget* bar = FindControl(window, "jump_links");
  if (bar == nullptr || bar->layout() == nullptr) return;
  const Json::Value config = CommonConfig();
  // The loop keeps the value returned by Localized alive. Adding a member access to that call
  // would leave the loop with a reference into a destroyed temporary, so store the value first if
  // you need one.
  for (const Json::Value& forum : Localized(config["Forum"])) {
    AddLinkButton(bar->layout(), forum["NormalImage"].asString(), forum["HotImage"].asString(),
                  forum["Tooltips"].asString());
  }
  // Forum holds a whole list of links per language, while FAQ keeps one pair of images for all
  // languages and puts just the tooltip in the language sections. Without "NormalImage" no FAQ
  // button is added.
  const Json::Value& faq = config["FAQ"];
  if (faq.isObject() && faq.isMember("NormalImage")) {
    AddLinkButton(bar->layout(), faq["NormalImage"].asString(), faq["HotImage"].asString(),
                  Localized(faq)["Tooltips"].asString());
  }
}

void FillTitles(QWidget* window) {
  // A missing section or title ends up as an empty string, so the label is blanked and keeps no
  // text from the layout.
  const Json::Value titles = Localized(CommonConfig()["Titles"]);
  Text(window, "text_title_main", Q(titles["title_main"].asString()));
  Text(window, "text_title_sub", Q(titles["title_sub"].asString()));
  Text(window, "text_version", QStringLiteral("1.4.2"));
}

QWidget* MainWindow(int assetPage, int predlcPage) {
  QWidget* window = Window("main/skin.xml");
  if (window == nullptr) return nullptr;
  // The order of these lists defines the page numbers passed in, provided the stacks start empty.
  // For assets 0 is none, 1 setup, 2 download, 3 check; for predlc 0 is none, 1 before, 2
  // download, 3 finish.
  AddPages(window, "tab_assets",
           {"main/tab_asset_none.xml", "main/tab_asset_setup.xml", "main/tab_asset_download.xml",
            "main/tab_asset_check.xml"});
  AddPages(window, "tab_predlc",
           {"main/tab_predlc_none.xml", "main/tab_predlc_before.xml",
            "main/tab_predlc_download.xml", "main/tab_predlc_finish.xml"});
  // Pages can be selected only after AddPages has put them in the stack.
  SelectPage(FindControl(window, "tab_assets"), assetPage);
  SelectPage(FindControl(window, "tab_predlc"), predlcPage);
  FillTitles(window);
  FillLinkBar(window);
  return window;
}

// Gives the page selected last, to be used as the root for lookups. Names such as "progress",
// "text_title" and "btn_download_ctrl" occur on several pages, so a search from the window could
// reach a control on a hidden one.
QWidget* Page(QWidget* window, const char* tabBox) {
  auto* stack = FindControl<QStackedWidget>(window, tabBox);
  return stack == nullptr ? nullptr : stack->currentWidget();
}

void ShowDownload(QWidget* window) {
  QWidget* page = Page(window, "tab_assets");
  // The figures agree with each other: 1.13 of 2.50 is 45.2 percent, and the bar below takes the
  // whole number 45.
  const std::string figure = IsTurkish() ? "%45.20 ( 1.13G/ 2.50G)" : "45.20% ( 1.13G/ 2.50G)";
  Text(page, "text_download_info", Formatted("STRING_DOWNLOAD_ASSET", {figure}));
  Text(page, "text_download_time", Formatted("STRING_DOWNLOAD_TIME", {"00:12:41"}));
  Text(page, "text_download_speed", Formatted("STRING_DOWNLOAD_SPEED", {" 12.40M"}));
  SetClass(FindControl(page, "btn_download_ctrl"), "btn_pause");
  Progress(page, 45);
  TextId(window, "btn_game", "STRING_START_GAME");
  FindControl(window, "btn_game")->setEnabled(false);
}

// These run on the window from MainDownloading and replace just the button's text id, so the
// button stays disabled as ShowDownload left it.
std::vector<ScreenVariant> GameButtonTexts() {
  std::vector<ScreenVariant> variants;
  for (const char* id : {"STRING_GET_GAME", "STRING_UPDATE_GAME", "STRING_DOWNLOAD_CONTINUE",
                         "STRING_DLC_PAUSED", "STRING_START_GAME"}) {
    // Captures the pointer by value. It refers to a string literal, so it is still valid when the
    // variant runs long after the loop.
    variants.push_back([id](QWidget* window) { TextId(window, "btn_game", id); });
  }
  return variants;
}

QWidget* MainDownloading() {
  // Page 2 shows the running download and page 1 the predlc state before its download.
  QWidget* window = MainWindow(2, 1);
  if (window == nullptr) return nullptr;
  ShowDownload(window);
  return window;
}

QWidget* MainInstall() {
  // The two tab boxes are independent: this pairs the setup page with a predlc download at 62
  // percent.
  QWidget* window = MainWindow(1, 2);
  if (window == nullptr) return nullptr;
  Text(Page(window, "tab_assets"), "text_set_path",
       QStringLiteral("/home/player/Games/Verdanor Game"));
  TextId(window, "btn_game", "STRING_GET_GAME");
  QWidget* predlc = Page(window, "tab_predlc");
  Text(predlc, "text_title", Q(T("STRING_PREDLC_DOWNLOAD") + ".."));
  Text(predlc, "text_info", QString::fromLatin1(IsTurkish() ? "%62" : "62%"));
  SetClass(FindControl(predlc, "btn_download_ctrl"), "btn_pause_predlc");
  Progress(predlc, 62);
  return window;
}

QWidget* MainChecking() {
  QWidget* window = MainWindow(3, 3);
  if (window == nullptr) return nullptr;
  Progress(Page(window, "tab_assets"), 38);
  TextId(window, "btn_game", "STRING_START_GAME");
  FindControl(window, "btn_game")->setEnabled(false);
  return window;
}

void AddSettingTabs(QWidget* window) {
  QWidget* list = FindControl(window, "setting_btns");
  auto* scroll = FindControl<QScrollArea>(window, "setting_pages");
  if (list == nullptr || list->layout() == nullptr || scroll == nullptr) return;
  QWidget* pages = scroll->widget();
  const char* tabs[] = {"STRING_TAB_NORMAL", "STRING_TAB_RESOURCE", "STRING_TAB_VERSION"};
  // The index i ties three things together: the label's object name, the text in tabs, and the
  // file "setting/tab_page<i>.xml". A fourth tab needs a new entry in tabs, a matching layout and
  // a higher bound.
  for (int i = 0; i < 3; ++i) {
    auto* label = new QWidget;
    label->setObjectName(QString::number(i));
    std::string error;
    Kit::Get().LoadLayout("setting/tab_label.xml", label, &error);
    TextId(label, "tab_name", tabs[i]);
    if (QWidget* name = FindControl(label, "tab_name")) name->setEnabled(i != 0);
    auto* box = qobject_cast<QBoxLayout*>(list->layout());
    // Inserting at i keeps the labels in order and ahead of items the layout already holds, such
    // as a stretch; appending would put them behind.
    if (box != nullptr) box->insertWidget(i, label);
    auto* page = new QWidget;
    Kit::Get().LoadLayout("setting/tab_page" + std::to_string(i) + ".xml", page, &error);
    // All three pages join the one layout inside the scroll area, so they are scrolled through and
    // not switched.
    if (pages != nullptr && pages->layout() != nullptr) pages->layout()->addWidget(page);
  }
}

void FillSettingValues(QWidget* window) {
  if (auto* combo = FindControl<QComboBox>(window, "combo_set_language")) {
    // The list sets the display order, and each item carries its index in Languages() as user
    // data, so every number must be valid there. Position 1, for example, holds language 6.
    for (int index : {0, 6, 15, 14, 12, 9, 8, 1, 4, 3, 7, 10, 11, 17, 5, 13, 16}) {
      const auto& language = kvx::context::Languages()[index];
      combo->addItem(Q(T(language.nameId)), index);
    }
    // Maps the language index back to a position: index 6 is found at position 1. Index 2 is not
    // in the list, so findData gives -1 and the first item is selected.
    const int current = combo->findData(kvx::context::LanguageIndexOfCode(Kit::Get().language()));
    combo->setCurrentIndex(current < 0 ? 0 : current);
  }
  for (const char* name :
       {"option_trayicon", "option_on", "option_limit_speed", "predlc_option_nolimit_speed"}) {
    if (auto* radio = FindControl<QRadioButton>(window, name)) radio->setChecked(true);
  }
  Text(window, "text_speed", QStringLiteral("2048"));
  Text(window, "predlc_text_speed", QStringLiteral("1024"));
  // Matches the "no limit" option checked above for predlc, whereas the ordinary limit is checked
  // and its edit is left alone.
  if (QWidget* edit = FindControl(window, "predlc_text_speed")) edit->setEnabled(false);
  Text(window, "text_game_path", QStringLiteral("/home/player/Games/Verdanor Game"));
  Text(window, "label_launcher_version", Formatted("STRING_VERSION_LABEL", {"1.0.7"}));
  Text(window, "label_game_version", Formatted("STRING_VERSION_LABEL", {"1.4.2"}));
}

QWidget* Settings(bool scrolledDown) {
  QWidget* window = Window("setting/skin.xml");
  if (window == nullptr) return nullptr;
  AddSettingTabs(window);
  FillSettingValues(window);
  if (scrolledDown) {
    if (auto* scroll = FindControl<QScrollArea>(window, "setting_pages")) {
      // The scroll bar's range is worked out when the window is laid out. Without showing it and
      // processing events first, maximum() could still be 0 and the page would stay at the top.
      // The window is therefore returned already visible.
      window->show();
      QApplication::processEvents();
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
  }
  return window;
}

QWidget* MessageBox() {
  QWidget* window = Window("msgbox/skin.xml");
  if (window == nullptr) return nullptr;
  TextId(window, "title", "STRING_ERROR_NOTICE");
  TextId(window, "content", "STRING_ERROR_UPDATE");
  Text(window, "detail", QStringLiteral("Request Failed: version_map.txt (HTTP 404)"));
  TextId(window, "btn_yes", "STRING_ERROR_RETRY");
  TextId(window, "btn_no", "STRING_CANCEL");
  return window;
}

std::vector<ScreenVariant> MessageTexts() {
  std::vector<ScreenVariant> variants;
  const std::pair<const char*, const char*> messages[] = {
      {"STRING_NOTICE", "STRING_CLOSE_CONFIRM_FOR_DOWNLOAD"},
      {"STRING_UPDATE_NOTICE", "STRING_UPDATE_LAUNCHER"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_EXCEED_MAX_GAME_INSTANCE"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_INVALID_DISKSPACE"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_INVALID_GAME_PATH"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_GAME_PATH_READ_ONLY"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_CHECK_GAME_FAILED"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_DLC_OCCUPIED"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_DLC_CLOSE"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_DLC_FIRST"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_DLC_LAST"},
      {"STRING_ERROR_NOTICE", "STRING_ERROR_DLC_OUTDATED"},
  };
  for (const auto& [title, content] : messages) {
    // Copies both pointers into the closure. The array is local and gone by the time the variant
    // runs, but the literals it points to last.
    variants.push_back([titleId = title, contentId = content](QWidget* window) {
      TextId(window, "title", titleId);
      TextId(window, "content", contentId);
      // Clears the HTTP message of the first state, which would otherwise stay under every later
      // message on the same window.
      Text(window, "detail", QString());
      TextId(window, "btn_yes", "STRING_CONFIRM");
      TextId(window, "btn_no", "STRING_CANCEL");
    });
  }
  return variants;
}

QWidget* OptionsBox() {
  QWidget* window = Window("optionsbox/skin.xml");
  if (window == nullptr) return nullptr;
  TextId(window, "content", "STRING_SHUT_OPTION_NOTICE");
  TextId(window, "btn_ok", "STRING_CONFIRM");
  QWidget* list = FindControl(window, "option_vlist");
  if (list != nullptr && list->layout() != nullptr) {
    // The list is the group's parent and deletes it with the window.
    auto* group = new QButtonGroup(list);
    int index = 0;
    for (const char* id : {"STRING_SHUT_OPTION_TRAYICON", "STRING_SHUT_OPTION_EXIT"}) {
      auto* radio = new QRadioButton;
      radio->setObjectName(Q("option_" + std::to_string(index)));
      SetClass(radio, "btn_radio");
      SetTextId(radio, id);
      radio->setChecked(index == 0);
      // The id is the index before the increment, so the buttons get ids 0 and 1, matching
      // "option_0" and "option_1".
      group->addButton(radio, index++);
      list->layout()->addWidget(radio);
    }
    // The radio buttons were created after the layout was loaded, so the skin has to be applied to
    // them separately.
    Kit::Get().ApplySkin(list);
  }
  return window;
}

QWidget* SetupPath() {
  QWidget* window = Window("setup/skin.xml");
  if (window == nullptr) return nullptr;
  Text(window, "text_set_path", QStringLiteral("/home/player/Games/Verdanor Game"));
  Text(window, "lable_need_space", Formatted("STRING_INSTALL_NEED_SPACE", {" 8.00G"}));
  Text(window, "lable_free_space", Formatted("STRING_INSTALL_FREE_SPACE", {"118.47G"}));
  SetTextColor(FindControl(window, "lable_free_space"), "graya2");
  return window;
}

QWidget* PreDownloadDialog() {
  QWidget* window = Window("predlc/skin.xml");
  if (window == nullptr) return nullptr;
  Text(window, "text_size_value", QStringLiteral(" 3.20G"));
  Text(window, "text_space_value", QStringLiteral("96.51G"));
  return window;
}

QWidget* PreDownloadPopup() {
  QWidget* window = Window("predlc/popup_skin.xml");
  if (window == nullptr) return nullptr;
  Text(window, "text_dlc_size", QStringLiteral("( 1.20G/ 3.20G)"));
  Text(window, "text_dlc_time", QStringLiteral("00:08:15"));
  Text(window, "text_dlc_speed", QStringLiteral(" 6.25M/S"));
  return window;
}

}  // namespace

std::vector<PreviewScreen> PreviewScreens() {
  std::vector<PreviewScreen> screens = {
      {"main_download", MainDownloading, GameButtonTexts()},
      {"main_install", MainInstall, {}},
      {"main_check", MainChecking, {}},
      {"settings", [] { return Settings(false); }, {}},
      {"settings_bottom", [] { return Settings(true); }, {}},
      {"msgbox", MessageBox, MessageTexts()},
      {"optionsbox", OptionsBox, {}},
      {"setup", SetupPath, {[](QWidget* window) {
         // Changes only the colour that SetupPath set to "graya2"; the figures stay the same.
         SetTextColor(FindControl(window, "lable_free_space"), "red");
       }}},
      {"predlc", PreDownloadDialog, {}},
      {"predlc_popup", PreDownloadPopup, {}},
  };
  // Adds a bare screen for every catalog row, with no sample values. "main/tab_label.xml" becomes
  // "layout_main_tab_label"; keeping the folder in the name separates it from
  // "setting/tab_label.xml".
  for (const LayoutInfo& layout : SkinLayouts()) {
    std::string name = "layout_" + layout.path.substr(0, layout.path.rfind('.'));
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    // Copies the path into the closure, so the build function does not depend on the loop
    // variable.
    screens.push_back({name, [path = layout.path] { return Window(path); }, {}});
  }
  return screens;
}

}  // namespace kvx::ui::kit
