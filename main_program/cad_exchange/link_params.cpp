/*
 * Builds the link parameter file in the work folder, which carries requests to the CAD program and
 * answers from it. Each writer puts one item list into the file, replacing what was there. The
 * answer reader retries transient open faults. It still salvages text from an oversized or
 * byte-damaged file, and it marks whether the file was whole. answer_whole then decides from that
 * and the line count whether the answer is complete. Path, layer and coordinate checks guard
 * values handed to or taken from CAD.
 */
#include "main_program/cad_exchange/link_params.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "main_program/cad_exchange/dxf_exchange.h"
#include "platform/items.h"
#include "platform/text.h"
#include "platform/vbfmt.h"

namespace lmx {

namespace {

bool save(const std::string& work_dir, const items::ItemWriter& w, std::string* error = nullptr) {
    return w.save(link_para_file(work_dir), error);
}

// Bytes of the UTF-8 character at `pos` by its lead byte (1 for a stray byte).
std::size_t char_bytes(std::string_view s, std::size_t pos) {
    const unsigned char b = static_cast<unsigned char>(s[pos]);
    // Continuation bytes (0x80 to 0xBF) and ASCII both count as one byte. The result is clipped to
    // what remains of the text, so a cut sequence never reads past the end.
    const std::size_t n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - pos);
}

}  // namespace

std::filesystem::path link_para_file(const std::string& work_dir) {
    return exchange_file(work_dir, kLinkParaFile);
}

bool write_link_request(const std::string& work_dir, std::string_view word, std::string* error) {
    items::ItemWriter w;
    w.print_text(word);
    return save(work_dir, w, error);
}

bool write_dxfin_request(const std::string& work_dir, std::string_view layer, std::string* error) {
    items::ItemWriter w;
    w.print_text(kReqDxfin);
    w.print_text(layer);
    return save(work_dir, w, error);
}

bool write_utl_request(const std::string& work_dir, double ang_x, double ang_y, std::string* error) {
    items::ItemWriter w;
    w.print_text(kReqUtl);
    w.print_num(ang_x);
    w.print_num(ang_y);
    return save(work_dir, w, error);
}

std::string cad_path_fault(std::string_view path) {
    std::size_t pos = 0;
    while (pos < path.size()) {
        const std::size_t len = char_bytes(path, pos);
        const std::string_view c = path.substr(pos, len);
        const unsigned char b = static_cast<unsigned char>(c.front());
        // Only single-byte characters can be control characters, so multi-byte sequences skip this
        // test.
        if (len == 1 && (b < 0x20 || b == 0x7F)) return "CADプログラムに渡せない制御文字が含まれています。";
        // Both a double quote and any character CP932 cannot encode are refused.
        if (c == "\"" || !text::utf8_to_cp932(c))
            return "CADプログラムに渡せない文字が含まれています：" + text::excerpt(c);
        pos += len;
    }
    return {};
}

std::optional<std::string> typed_path(const std::string& dir, std::string_view name) {
    std::string path = dir + std::string(name);
    if (!cad_path_fault(path).empty()) return std::nullopt;
    // A path with a space is wrapped in double quotes; the fault check above has already ruled out
    // a quote inside it.
    if (path.find(' ') != std::string::npos) path = '"' + path + '"';
    return path;
}

std::string link_dir_of(const std::filesystem::path& program_dir) {
    std::string dir = program_dir.string();
    // An empty folder becomes "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

std::optional<LinkRequest> read_link_request(const std::string& work_dir) {
    // The read is capped at kLinkParaMax, and a missing or unreadable file gives nullopt.
    std::optional<items::ItemReader> r = items::ItemReader::open(link_para_file(work_dir), nullptr, nullptr, kLinkParaMax);
    if (!r) return std::nullopt;
    LinkRequest q;
    q.word = r->next_item().value_or("");
    // Only a dxfin request carries a second item, the layer; for any other word the layer stays
    // empty.
    if (q.word == kReqDxfin) q.layer = r->next_item().value_or("");
    return q;
}

bool write_complete_answer(const std::string& work_dir) {
    items::ItemWriter w;
    w.print_text(kAnsComplete);
    return save(work_dir, w);
}

bool write_point_answer(const std::string& work_dir, std::string_view point) {
    items::ItemWriter w;
    w.print_text(kAnsComplete);
    w.print_text(kAnsPoint);
    w.write_items({point});
    return save(work_dir, w);
}

bool write_distance_answer(const std::string& work_dir, double distance) {
    items::ItemWriter w;
    w.print_text(kAnsComplete);
    w.print_text(kAnsDistance);
    w.print_num(distance);
    return save(work_dir, w);
}

bool write_error_answer(const std::string& work_dir, std::int16_t code, std::string_view cause) {
    items::ItemWriter w;
    w.print_text(kAnsError);
    w.print_int(code);
    if (!cause.empty()) w.print_text(cause);
    return save(work_dir, w);
}

LinkAnswer read_link_answer(const std::string& work_dir) {
    LinkAnswer a;
    const std::filesystem::path file = link_para_file(work_dir);
    // A file replaced while it was being opened is read again, a few times:
    // the answer that replaced it is there.
    std::string bytes;
    text::ReadFault fault = text::ReadFault::failed;
    bool read = false;
    // A read is retried, up to three tries, only while it fails with the generic fault. Missing,
    // too large and other faults end the loop at once.
    for (int tries = 0; !read && fault == text::ReadFault::failed && tries < 3; ++tries)
        read = text::read_bytes(file, bytes, nullptr, &fault, kLinkParaMax);
    std::optional<items::ItemReader> r;
    if (read) {
        // A file holding a NUL byte, or one from_bytes refuses, is read leniently as CP932 text
        // and marked garbled.
        if (bytes.find('\0') == std::string::npos) r = items::ItemReader::from_bytes(bytes);
        if (!r) {
            a.garbled = true;
            r = items::ItemReader::from_text(text::cp932_to_utf8_lenient(bytes));
        }
    } else if (fault == text::ReadFault::too_large && text::read_head(file, kLinkParaMax, bytes)) {
        a.too_long = true;
        r = items::ItemReader::from_text(text::cp932_to_utf8_lenient(bytes));
    }
    if (!r) return a;
    // Up to three items fill status, kind and value in that order, and `lines` counts how many
    // were present.
    for (std::string* f : {&a.status, &a.kind, &a.value}) {
        if (r->eof()) break;
        *f = r->next_item().value_or("");
        ++a.lines;
    }
    // An answer counts as ended only when it was read whole and clean and its last byte is a line
    // break.
    a.ended = !a.too_long && !a.garbled && !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
    return a;
}

bool answer_whole(const LinkAnswer& a, std::string_view word, bool writer_ended) {
    if (!a.ended) return false;
    if (a.status == kAnsComplete) {
        // A value is expected either from the request word or from the answer's own kind. Then a
        // completion needs its third line; otherwise two lines or fewer are enough.
        const bool takes_value = word == kReqElemPoint || word == kReqPoint || word == kReqDist ||
                                 a.kind == kAnsPoint || a.kind == kAnsDistance;
        return a.lines >= 3 || !takes_value;
    }
    if (a.status == kAnsError) {
        const bool may_follow = a.kind == kAnsNotDone || a.kind == kAnsInsertStopped || a.kind == kAnsTimedOut ||
                                a.kind == kAnsInsertedNotMoved;
        // An error kind that may carry a cause line is complete at two lines only once the writer
        // has ended. Other error kinds are complete at two lines.
        return a.lines >= 3 || (a.lines == 2 && (!may_follow || writer_ended));
    }
    // Any other status is taken as whole once the file has ended.
    return true;
}

bool cad_layer_name_ok(std::string_view name) {
    // Rejected names: empty names, names starting with '(', '!' or an apostrophe, and names
    // holding space, control bytes or any of the listed punctuation.
    if (name.empty() || name.front() == '(' || name.front() == '!' || name.front() == '\'') return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f) return false;
        if (std::string_view("<>/\\\":;?*|=,`").find(c) != std::string_view::npos) return false;
    }
    return true;
}

bool split_xyz(std::string_view text, double& x, double& y, double& z) {
    std::array<double*, 3> out{&x, &y, &z};
    std::size_t start = 0;
    for (double* v : out) {
        std::string_view part;
        if (start <= text.size()) {
            const std::size_t comma = text.find(',', start);
            part = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
            // After the last comma, start moves past the end, so every later part stays empty.
            // Text beyond a third comma is ignored.
            start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
        }
        const double n = vb::val(part);
        // The outputs are written in order, so when a later part is not finite, the values before
        // it have already been changed.
        if (!std::isfinite(n)) return false;
        *v = n;
    }
    return true;
}

}  // namespace lmx
