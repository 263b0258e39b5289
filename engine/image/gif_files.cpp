// READ_GIF, QUERY_GIF and WRITE_GIF over giflib. WRITE_GIF keeps one multi-image file open
// between /MULTIPLE calls; the session's end finishes it. giflib masks the pixels it is handed in
// place, so every row goes through a scratch copy and the caller's image never changes.

#include "image/image_files.h"
#include "image/image_routines.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "io/c_file.h"
#include "session/module_hooks.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace tl {


namespace {

using routine_args::keyword;

enum : int32_t { WK_CLOSE, WK_DELAY_TIME, WK_MULTIPLE, WK_REPEAT_COUNT };

// The multi-image file WRITE_GIF is writing, null when none.
struct gif_multi_file {
    GifFileType* gif = nullptr;
    int width = 0, height = 0;
    std::string path;
};
// A non-null gif means a file is open; width, height and path count only then. Every later
// /MULTIPLE call is checked against them.
gif_multi_file multi;

void close_multi() {
    if (!multi.gif) return;
    int error = 0;
    // This writes the GIF trailer and releases the handle, so the pointer must be cleared at once.
    // The outcome is not reported.
    EGifCloseFile(multi.gif, &error);
    multi.gif = nullptr;
    multi.path.clear();
}

// Files still open when the session resets or ends (code 1) are finished.
void gif_data_files(c_session&, int32_t code) {
    if (code == 1) close_multi();
}

// The constant exists for its initializer, which installs the hook during static initialization,
// before any routine here can open a file.
[[maybe_unused]] const bool hook_installed = [] {
    module_hooks.image_data_files = gif_data_files;
    return true;
}();

[[noreturn]] void gif_fail(int32_t step);

// A new file for writing, of mode 0666 less the umask (giflib's own open makes it 0600).
GifFileType* create_gif_file(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) gif_fail(STEP_OPEN);
    int error = 0;
    GifFileType* gif = EGifOpenFileHandle(fd, &error);
    // The descriptor is still ours when giflib fails to take it over; after success, closing the
    // GIF closes it.
    if (!gif) {
        ::close(fd);
        gif_fail(STEP_OPEN);
    }
    return gif;
}

// Closes a decoder on every way out.
struct s_gif_reader {
    GifFileType* gif = nullptr;
    s_gif_reader() = default;
    // A copy would close the same decoder a second time.
    s_gif_reader(const s_gif_reader&) = delete;
    s_gif_reader& operator=(const s_gif_reader&) = delete;
    ~s_gif_reader() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

[[noreturn]] void gif_fail(int32_t step) { raise_image_step(IMAGE_GIF, step); }

// Reads records up to the first image descriptor and the descriptor itself.
void gif_find_image(GifFileType* gif) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) gif_fail(STEP_RECORD_TYPE);
        if (type > TERMINATE_RECORD_TYPE) continue;
        switch (type) {
        case SCREEN_DESC_RECORD_TYPE:
            if (DGifGetScreenDesc(gif) != GIF_OK) gif_fail(STEP_SCREEN_DESC);
            break;
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) gif_fail(STEP_EXTENSION);
            // The sub-blocks must be read through to the terminator, where block becomes null;
            // otherwise the next record type would be read from the middle of the extension.
            while (block)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) gif_fail(STEP_EXTENSION);
            break;
        }
        case IMAGE_DESC_RECORD_TYPE:
            // The decoder now stands at the pixel data, so the caller can go straight on to
            // DGifGetLine.
            if (DGifGetImageDesc(gif) != GIF_OK) gif_fail(STEP_HEADER);
            return;
        // The terminator ends up here: a file without any image is an error.
        default: gif_fail(STEP_RECORD);
        }
    }
}

// The rows of interlaced images in the order they are stored.
int64_t interlaced_row(int64_t i, int64_t height) {
    static constexpr int64_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int64_t n = start[pass] < height ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (i < n) return start[pass] + i * step[pass];
        i -= n;
    }
    return height - 1;
}

}  // namespace

void sp_read_gif(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_READ_GIF");
    // The colour vectors come as a set of three or not at all, so three or four arguments are
    // refused.
    if (arg.n_args > 2 && arg.n_args != 5) raise_error(E_ARGFEW);
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    s_gif_reader reader;
    int error = 0;
    reader.gif = DGifOpenFileName(path->text(), &error);
    if (!reader.gif) gif_fail(STEP_OPEN);
    GifFileType* gif = reader.gif;
    gif_find_image(gif);
    const int64_t sw = gif->SWidth, sh = gif->SHeight;
    const int64_t left = gif->Image.Left, top = gif->Image.Top;
    const int64_t iw = gif->Image.Width, ih = gif->Image.Height;
    if (sw <= 0 || sh <= 0 || iw < 0 || ih < 0) gif_fail(STEP_HEADER);
    // The image is built aside and moved to the caller's variable only after the last line is
    // decoded, so a failed read leaves that variable as it was.
    s_scoped_cell built_owner;
    c_data& built = built_owner.cell;
    built.make_matrix(BYTE, sw, sh, true);
    // The result has the size of the logical screen, and the first image may cover only part of
    // it; the rest keeps the background index.
    std::memset(array_data(built), gif->SBackGroundColor, size_t(sw * sh));
    std::vector<GifPixelType> line(size_t(iw > 0 ? iw : 1));
    uint8_t* base = array_data(built);
    for (int64_t i = 0; i < ih; ++i) {
        // The line is decoded before any clipping, because the decoder hands lines out in sequence
        // and a skipped call would displace those after it.
        if (DGifGetLine(gif, line.data(), int(iw)) != GIF_OK) gif_fail(STEP_LINE_READ);
        const int64_t y = top + (gif->Image.Interlace ? interlaced_row(i, ih) : i);
        if (y >= sh || left >= sw) continue;
        // Cuts a line that runs past the right edge: screen width 100, left 90 and image width 20
        // leave 10 pixels.
        const int64_t n = left + iw > sw ? sw - left : iw;
        // GIF stores the top row first, while the result has the bottom row first: with sh = 4,
        // row 0 goes to row 3.
        std::memcpy(base + (sh - 1 - y) * sw + left, line.data(), size_t(n));
    }
    // The file's global map wins over the image's own. Entries beyond its count stay 0, and each
    // vector returned has 256 elements.
    ColorMapObject* map = gif->SColorMap ? gif->SColorMap : gif->Image.ColorMap;
    uint8_t colors[3][256] = {};
    const int n_colors = map ? (map->ColorCount < 256 ? map->ColorCount : 256) : 0;
    for (int i = 0; i < n_colors; ++i) {
        colors[0][i] = map->Colors[i].Red;
        colors[1][i] = map->Colors[i].Green;
        colors[2][i] = map->Colors[i].Blue;
    }
    image_value(arg.args[1]).move(built);
    if (arg.n_args == 5) {
        for (int k = 0; k < 3; ++k) {
            if (!image_output_ok(arg.args[k + 2])) continue;
            if (map)
                set_byte_vector(image_value(arg.args[k + 2]), 256, colors[k]);
            else
                image_value(arg.args[k + 2]).undef();
        }
    }
}

void sf_query_gif(c_arg& arg) {
    c_routine_name_scope name(arg, "SF_QUERY_GIF");
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    {
        c_file file(path->text(), "rb");
        char head[6];
        // A file shorter than six bytes, or with another signature, gives the answer 0 rather than
        // an error. The block closes this stream before giflib opens the path.
        if (std::fread(head, 1, 6, file.stream()) != 6 ||
            (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)) {
            arg.result->set_long(0);
            return;
        }
    }
    int width = 0, height = 0;
    bool ok = false;
    // A file that starts like a GIF but cannot be read as far as its first image also answers 0;
    // the error ends here, and the reader closes the decoder while it unwinds.
    try {
        s_gif_reader reader;
        int error = 0;
        reader.gif = DGifOpenFileName(path->text(), &error);
        if (!reader.gif) gif_fail(STEP_OPEN);
        gif_find_image(reader.gif);
        width = reader.gif->SWidth;
        height = reader.gif->SHeight;
        ok = true;
    } catch (const c_error&) {
        ok = false;
    }
    // The information argument is written only on success and otherwise keeps its old value.
    if (ok && arg.n_args >= 2) make_query_info(image_value(arg.args[1]), 1, width, height, 1, 1, IMAGE_GIF);
    arg.result->set_long(ok ? 1 : 0);
}

void sp_write_gif(c_arg& arg) {
    c_routine_name_scope name(arg, "SP_WRITE_GIF");
    const bool multiple = keyword_is_set(keyword(arg, WK_MULTIPLE));
    // CLOSE is handled before any argument is looked at, so it needs neither path nor image;
    // anything else passed along is ignored.
    if (keyword_is_set(keyword(arg, WK_CLOSE))) {
        close_multi();
        return;
    }
    int32_t repeat = 0, delay = 0;
    if (multiple) {
        c_data* r = keyword(arg, WK_REPEAT_COUNT);
        // Keywords are numbered below zero for error reports, -(index + 1): REPEAT_COUNT has index
        // 3 and passes -4. Without MULTIPLE neither value is read, both stay 0, and their blocks
        // are not written.
        if (r && r->is_defined()) repeat = to_i4_strict(*r, -(WK_REPEAT_COUNT + 1));
        c_data* d = keyword(arg, WK_DELAY_TIME);
        if (d && d->is_defined()) delay = to_i4_strict(*d, -(WK_DELAY_TIME + 1));
    }
    // A complete file of its own first finishes a multi-image file still open.
    if (!multiple) close_multi();
    // Must come after the close above: a call without MULTIPLE is then always a first one and
    // creates its own file.
    const bool first = !multi.gif;
    if (arg.n_args < 2) raise_error(E_ARGFEW);
    c_data& image = image_value(arg.args[1]);
    check_array(image, 2);
    check_numeric(image, 2);
    if (image.dims->n_dims != 2) raise_error_arg(E_INVDIM, 2);
    const int64_t w = image.dims->extent(0), h = image.dims->extent(1);
    // GIF holds widths and heights in 16 bits.
    if (w > 65535 || h > 65535) raise_error_arg(E_INVDIM, 2);
    c_string<32>* path = string_arg(image_value(arg.args[0]), 1);
    if (!first) {
        // One screen size serves the whole file, so later images must match the first. The path is
        // compared as text: another spelling of the same file is refused.
        if (w != multi.width || h != multi.height) gif_fail(STEP_SIZE);
        if (multi.path != path->text()) gif_fail(STEP_OPEN);
    }
    // Colours are gathered and checked on every call but written only with the first image; later
    // ones use the map already in the file.
    uint8_t colors[3][256] = {};
    int n_colors = 256;
    if (arg.n_args == 2) {
        image_current_colors(arg, colors[0], colors[1], colors[2]);
    } else {
        if (arg.n_args != 5) raise_error(E_ARGFEW);
        int64_t u = 256;
        for (int k = 0; k < 3; ++k) {
            c_data& v = image_value(arg.args[k + 2]);
            check_array(v, k + 3);
            check_numeric(v, k + 3);
            // The shortest vector sets the number of colours, at most 256: lengths 256, 200 and
            // 300 give 200.
            if (v.n_elements() < u) u = v.n_elements();
        }
        for (int k = 0; k < 3; ++k) {
            s_image_scratch scratch_owner;
            c_byte_buffer& scratch = scratch_owner.buffer;
            const uint8_t* bytes = image_bytes_n(image_value(arg.args[k + 2]), u, scratch);
            // Copied at once, since the bytes may lie in scratch, which ends with this pass of the
            // loop.
            std::memcpy(colors[k], bytes, size_t(u));
        }
        n_colors = int(u);
    }
    // giflib makes colour maps only with a power of two entries: 5 colours take 8, 200 take 256,
    // and 1 takes 2.
    int map_size = 2;
    while (map_size < n_colors) map_size *= 2;

    // Declared outside the try block because pixels may point into it until the last line is
    // written.
    s_image_scratch scratch_owner;

    c_byte_buffer& scratch = scratch_owner.buffer;
    std::vector<GifPixelType> row(static_cast<size_t>(w));
    ColorMapObject* map = nullptr;
    GifFileType* gif = multi.gif;
    // True while a file created by this call is still its own to close on failure; handing it to
    // multi clears it.
    bool opened_here = false;
    try {
        const uint8_t* pixels = image_bytes(image, scratch);
        if (first) {
            gif = create_gif_file(path->text());
            opened_here = true;
            // Selects GIF89a, the version that defines the extension blocks written below.
            EGifSetGifVersion(gif, true);
            map = GifMakeMapObject(map_size, nullptr);
            if (!map) raise_error(E_INVDIM);
            // Entries added to reach the power of two are black.
            for (int i = 0; i < map_size; ++i)
                map->Colors[i] = i < n_colors ? GifColorType{colors[0][i], colors[1][i], colors[2][i]} : GifColorType{0, 0, 0};
            if (EGifPutScreenDesc(gif, int(w), int(h), map->BitsPerPixel, 0, map) != GIF_OK) gif_fail(STEP_SCREEN_DESC);
            if (multiple) {
                // From here the file is the open multi-image file, whatever fails next.
                multi.gif = gif;
                multi.width = int(w);
                multi.height = int(h);
                multi.path = path->text();
                opened_here = false;
            }
            // The loop block belongs once at the head of the file, so REPEAT_COUNT matters only on
            // the call that opens it. The count goes low byte first: 300 becomes 44, 1.
            if (repeat != 0) {
                static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
                const GifByteType loop[3] = {1, GifByteType(repeat % 256), GifByteType((repeat / 256) % 256)};
                if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
                    EGifPutExtensionBlock(gif, 11, netscape) != GIF_OK)
                    gif_fail(STEP_NETSCAPE_FIRST);
                if (EGifPutExtensionBlock(gif, 3, loop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK)
                    gif_fail(STEP_NETSCAPE_LAST);
            }
        }
        // This block applies to the image that follows it, so it must precede the descriptor. The
        // delay is in hundredths of a second, low byte first. The transparency flag in the first
        // byte is clear, so the 0xFF index has no effect.
        if (delay != 0) {
            const GifByteType control[4] = {0x04, GifByteType(delay % 256), GifByteType((delay / 256) % 256), 0xFF};
            if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK) gif_fail(STEP_DELAY);
        }
        if (EGifPutImageDesc(gif, 0, 0, int(w), int(h), false, nullptr) != GIF_OK) gif_fail(STEP_IMAGE_DESC);
        // The image is not interlaced, so rows go out from the top down, which is from the last
        // row of the array to the first.
        for (int64_t y = h - 1; y >= 0; --y) {
            std::memcpy(row.data(), pixels + y * w, size_t(w));
            if (EGifPutLine(gif, row.data(), int(w)) != GIF_OK) gif_fail(STEP_LINE_WRITE);
        }
    } catch (...) {
        if (map) GifFreeMapObject(map);
        // An open multi-image file is left open after a failure; CLOSE, a call without MULTIPLE or
        // the session's end will finish it.
        if (opened_here) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
        throw;
    }
    // EGifPutScreenDesc keeps a copy of its own, so this map is freed on both ways out.
    if (map) GifFreeMapObject(map);
    if (!multiple) {
        int error = 0;
        // Closing still writes the trailer and flushes buffered output, so a failure here means an
        // incomplete file and is raised.
        if (EGifCloseFile(gif, &error) != GIF_OK) gif_fail(STEP_LINE_WRITE);
    }
}

}  // namespace tl
