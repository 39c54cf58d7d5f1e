// Program-wide values of the CAD exchange: the fixed figures' output mark, the
// file dialogs' shared values, the palette's own values and the Illustrator
// window search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lmx {

struct ExchangeState {
    std::int16_t fix_unout = 0;      // -1 while the fixed figures changed since the last output
    std::vector<double> fix_sent;    // the fixed figures of the insertion awaiting its answer
    // The CAD whose drawing holds the last insertion at its origin, not
    // moved; empty when the last insertion was placed or none was told so.
    std::string unmoved_in;

    // Drawing-file and perspective-log dialogs.
    std::int16_t dlg_mode = 0;       // 0 open, 1 save
    std::string dlg_file;
    std::string dlg_dir;             // ends with the separator; line 29 of LUMAREX6.MNU
    std::string dlg_comment;
    // The folders line 29 cannot hold that the user was told this run are not kept.
    std::vector<std::string> dlg_dirs_unkept_told;

    // Palette values.
    std::int16_t one_view_taken = 0; // first-import flag: 1 after a new one-view import
    std::int16_t in_resize = 0;      // layout busy flag
    float load_height = 0.0f;        // palette size as loaded, twips
    float load_width = 0.0f;

    // Illustrator window search.
    std::int32_t ill_hwnd = 0;
    std::int32_t ill_child = 0;

    // A link module's own folder (the work folder it was started from).
    std::string link_dir;
};

}  // namespace lmx
