/*
 * Keeps one constant table of layout rows and looks rows up by path. The table is built on the
 * first call and every caller shares it by reference, so pointers returned by FindLayoutInfo lead
 * into that same vector and stay valid until the program's statics are destroyed. The preview
 * screens loop over the same rows, so a row added here also becomes a screen there.
 */
#include "ui/kit/layout_catalog.h"

namespace kvx::ui::kit {

const std::vector<LayoutInfo>& SkinLayouts() {
  // A row reads path, size, control names. An empty {} size is a default QSize, which is -1 by -1
  // and not 0 by 0, so test it with isEmpty() or isValid(). Control names must be spelled exactly
  // as in the layout, including "lable_need_space", since lookups use the same string.
  static const std::vector<LayoutInfo> kLayouts = {
      {"main/skin.xml",
       {1340, 750},
       {"btn_close", "minbtn", "btn_settings", "wnd_title", "text_version", "text_title_main",
        "text_title_sub", "tab_assets", "btn_game", "poster_frame", "webview", "webview_debug",
        "tab_predlc", "jump_links"}},
      {"main/tab_asset_none.xml", {}, {}},
      {"main/tab_asset_setup.xml", {}, {"text_set_path", "btn_set_path", "text_title"}},
      {"main/tab_asset_download.xml",
       {},
       {"text_download_info", "text_download_time", "progress", "btn_download_ctrl",
        "text_download_speed"}},
      {"main/tab_asset_check.xml", {}, {"text_check_asset", "progress"}},
      {"main/tab_predlc_none.xml", {}, {}},
      {"main/tab_predlc_before.xml",
       {},
       {"btn_download_ctrl", "box_hint", "text_title", "text_info"}},
      {"main/tab_predlc_download.xml",
       {},
       {"btn_download_ctrl", "box_hint", "text_title", "text_info", "progress"}},
      {"main/tab_predlc_finish.xml", {}, {"text_info"}},
      {"main/scroll_page.xml", {}, {"bk_image"}},
      {"main/scroll_dot.xml", {}, {"btn_dot"}},
      {"main/tab_label.xml", {}, {"tab_name", "tab_line"}},
      {"main/tab_page.xml", {}, {}},
      {"main/news_item.xml", {}, {"news_content", "news_date"}},
      {"setting/skin.xml",
       {844, 540},
       {"setting_btns", "setting_pages", "btn_confirm", "btn_cancel", "btn_close"}},
      {"setting/tab_label.xml", {}, {"tab_name"}},
      {"setting/tab_page0.xml",
       {},
       {"vbox_set_language", "combo_set_language", "speed_tip", "predlc_speed_tip",
        "checkbox_start", "option_trayicon", "option_exit", "option_on", "option_off",
        "option_nolimit_speed", "option_limit_speed", "text_speed", "predlc_option_nolimit_speed",
        "predlc_option_limit_speed", "predlc_text_speed"}},
      {"setting/tab_page1.xml",
       {},
       {"local_tip", "repair_tip", "text_game_path", "btn_find_game", "btn_repair_game"}},
      {"setting/tab_page2.xml",
       {},
       {"btn_launcher_update", "btn_game_update", "btn_agreement", "btn_privacy",
        "label_launcher_version", "label_game_version"}},
      {"msgbox/skin.xml",
       {504, 320},
       {"title", "content", "detail", "btn_yes", "btn_no", "btn_close"}},
      {"optionsbox/skin.xml", {504, 320}, {"content", "option_vlist", "btn_ok", "btn_close"}},
      {"setup/skin.xml",
       {584, 420},
       {"text_set_path", "lable_need_space", "lable_free_space", "btn_change", "btn_ok",
        "btn_close"}},
      {"predlc/skin.xml",
       {580, 418},
       {"size_box", "space_box", "text_size_value", "text_space_value", "btn_confirm", "btn_cancel",
        "btn_close"}},
      {"predlc/popup_skin.xml", {318, 212}, {"text_dlc_size", "text_dlc_time", "text_dlc_speed"}},
      {"menu/menu_faq.xml", {}, {}},
      {"menu/menu_community.xml", {}, {}},
      {"menu/menu_social.xml", {}, {}},
  };
  return kLayouts;
}

// Compares the full path, case included: "main/skin.xml" is found, while "skin.xml" gives null.
const LayoutInfo* FindLayoutInfo(const std::string& path) {
  for (const LayoutInfo& layout : SkinLayouts()) {
    // The loop variable has to stay a reference. With a copy, this address would point at a local
    // that dies on return.
    if (layout.path == path) return &layout;
  }
  return nullptr;
}

}  // namespace kvx::ui::kit
