// Contact sheets: the engine's own loaders, camera, rasteriser, zoom and palette mapping
// (the show's state as start-up makes it, on the headless platform), so that the sheet
// shows what the show shows.
#include "sheet.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "display/vga.h"
#include "driver/data_files.h"
#include "driver/show.h"
#include "effects/zoom.h"
#include "frame.h"
#include "geometry/space.h"
#include "png.h"
#include "render/render.h"

namespace sheet {

namespace {

// A sheet built from rows of pictures laid out left to right.
class sheet_png {
public:
    explicit sheet_png(int width) : width_(width) {}

    // Everything of `other` below what this holds.
    void append(sheet_png other) {
        // Both sheets close their open row first, so that each y_ stands below everything placed
        // so far. `other` came by value, so the caller's sheet stays as it was.
        newline();
        other.newline();
        for (item it : other.items_) {
            // The items of `other` already count its top margin, which is taken off here: with y_
            // at 216, an item at 8 moves to 216, not 224.
            it.y += y_ - gap;
            items_.push_back(std::move(it));
        }
        width_ = std::max(width_, other.width_);
        y_ += other.y_ - gap;
    }

    void add(int w, int h, const std::vector<uint32_t>& words) {
        // The right margin is not counted: at width 1064, pictures of 256 start at 8, 272, 536 and
        // 800, and a fifth at 1064 wraps. A picture must be no wider than width_ less the left
        // gap, as write() does not clip.
        if (x_ + w > width_) newline();
        items_.push_back({x_, y_, w, h, words});
        x_ += w + gap;
        row_h_ = std::max(row_h_, h);
    }
    void newline() {
        // An empty row takes no height, so append() and write() may close rows that the caller has
        // closed already.
        if (x_ == gap) return;
        x_ = gap;
        y_ += row_h_ + gap;
        row_h_ = 0;
    }
    bool write(const std::string& path) {
        newline();
        // After newline() y_ is one gap below the last row, which makes it the full height with
        // the bottom margin. The fill value 40 stays visible as dark grey wherever no picture
        // lies.
        int height = y_;
        std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height * 3, 40);
        for (const auto& it : items_)
            for (int y = 0; y < it.h; ++y)
                for (int x = 0; x < it.w; ++x) {
                    uint32_t p = it.words[static_cast<size_t>(y) * it.w + x];
                    uint8_t* o = &rgb[(static_cast<size_t>(it.y + y) * width_ + it.x + x) * 3];
                    o[0] = static_cast<uint8_t>(p >> 16);
                    o[1] = static_cast<uint8_t>(p >> 8);
                    o[2] = static_cast<uint8_t>(p);
                }
        return png::write_rgb(path, width_, height, rgb);
    }

private:
    static constexpr int gap = 8;
    struct item {
        int x, y, w, h;
        std::vector<uint32_t> words;
    };
    // x_ and y_ are the top left corner of the next picture; row_h_ is the tallest height in the
    // open row.
    int width_, x_ = gap, y_ = gap, row_h_ = 0;
    std::vector<item> items_;
};

// What the screen shows for a true-colour picture: its 5-6-5 cell's palette entry.
std::vector<uint32_t> displayed(const vga& d, const std::vector<uint32_t>& words) {
    std::vector<uint32_t> out(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        const int32_t* e = d.palette()[d.inverse()[reduce565(words[i])]];
        // Palette entries are signed ints, so each is clamped before packing: a green of 256
        // shifted by 8 would otherwise set red's lowest bit.
        out[i] = (static_cast<uint32_t>(std::clamp(e[0], 0, 255)) << 16) |
                 (static_cast<uint32_t>(std::clamp(e[1], 0, 255)) << 8) |
                 static_cast<uint32_t>(std::clamp(e[2], 0, 255));
    }
    return out;
}

// Runs in the data folder, as the show does, and goes back to the folder it was called from.
class in_folder {
public:
    explicit in_folder(const std::string& dir) {
        // error_ keeps the first failure: the folder is changed only once the old one is known,
        // since the destructor needs it for the way back.
        previous_ = std::filesystem::current_path(error_);
        if (!error_) std::filesystem::current_path(dir, error_);
    }
    ~in_folder() {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    }
    const std::error_code& error() const { return error_; }

private:
    std::filesystem::path previous_;
    std::error_code error_;
};

}  // namespace

bool write_sheet(const std::string& out_path, const std::string& data_dir, bool apart, std::string& error) {
    std::error_code ec;
    // Made absolute before the folder changes below; a relative name would otherwise land in the
    // data folder.
    const std::filesystem::path absolute = std::filesystem::absolute(out_path, ec);
    const std::string path = ec ? out_path : absolute.string();
    const in_folder data(data_dir);
    if (data.error()) {
        error = "cannot use the data folder \"" + data_dir + "\": " + data.error().message();
        return false;
    }

    // The display, the camera, the logo, the buffers and the blend tables as the show starts.
    std::unique_ptr<show_state> show = start_show();
    vga& d = *show->screen;
    if (d.status() != 1) {
        error = "the display did not open";
        return false;
    }

    // Pictures and textures.
    sheet_png pics(4 * 264 + 8);
    {
        std::vector<uint32_t> w(show->logo.get(), show->logo.get() + frame_words);
        pics.add(frame_width, frame_height, w);
        pics.add(frame_width, frame_height, displayed(d, w));
        pics.newline();
    }
    // Two images, each as stored and as displayed, fill one row exactly: 4 * 264 + 8 = 1064.
    for (const char* z : {"suumi1", "suumi2"}) {
        std::unique_ptr<uint32_t[]> img(load_image((std::string(z) + ".raw").c_str(), (std::string(z) + ".pal").c_str()));
        std::vector<uint32_t> w(img.get(), img.get() + 65536);
        pics.add(256, 256, w);
        pics.add(256, 256, displayed(d, w));
    }
    pics.newline();
    std::vector<const texture*> textures;
    // The order matters: scenes pick their texture by its place in this list, 0 for "texture" up
    // to 4 for "greets".
    for (const char* t : {"texture", "vasara", "sirppi", "pullo", "greets"}) {
        const texture* tex = show->load_texture((std::string(t) + ".raw").c_str(), (std::string(t) + ".pal").c_str());
        std::vector<uint32_t> w(65536);
        // Every texel is looked up in row 128 of the shade table, 256 entries a row: texel 5 reads
        // entry 32773.
        for (int i = 0; i < 65536; ++i) w[i] = tex->shade[128 * 256 + tex->texels[i]];
        pics.add(256, 256, w);
        pics.add(256, 256, displayed(d, w));
        textures.push_back(tex);
    }
    // With `apart` the pictures are written before any scene is drawn; otherwise they wait for the
    // scenes to be appended.
    if (apart && !pics.write(path)) {
        error = "cannot write " + path;
        return false;
    }

    // Scenes: each object over its background, as the timeline composes them.
    const zoom_picture zoom1(std::unique_ptr<uint32_t[]>(load_image("suumi1.raw", "suumi1.pal")).get());
    // The loaded words are freed at the end of this statement, so the zoom picture cannot rely on
    // that pointer later.
    const zoom_picture zoom2(std::unique_ptr<uint32_t[]>(load_image("suumi2.raw", "suumi2.pal")).get());
    uint32_t* background = show->background.get();
    zoom_setup();
    render& camera = show->camera;

    struct scene {
        const char* object;
        int texture;
        double scale;
        int32_t camera_z;
        const zoom_picture* zoom;
        // Goes to zoom_frame() where the scene has a zoom picture; a negative value asks for the
        // logo to be blended over the finished picture.
        int lights;
        const char* second;  // merged with the first, as hammer and sickle
    };
    const scene scenes[] = {
        {"object.s3d", 0, 4.0, -5000, nullptr, 0, nullptr},
        {"vasara.s3d", 1, 1.0, -7000, &zoom1, 0, nullptr},
        {"vasara.s3d", 1, 1.0, -7000, &zoom1, 0, "sirppi.s3d"},
        {"bottle.s3d", 3, 0.6, -7000, &zoom2, 5, nullptr},
        {"greets.s3d", 4, 3.0, -7000, &zoom2, 5, nullptr},
        {"object.s3d", 0, 4.0, -7000, nullptr, -1, nullptr},
    };
    const double angles[][3] = {{256, 256, 255}, {300, 290, 330}, {20, 350, 100}, {0, 0, 0}};
    // "out.png" gives "out-scenes.png"; a name without that exact ending, such as "out.PNG", gets
    // the whole suffix: "out.PNG-scenes.png".
    const std::string scenes_path =
        path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0
            ? path.substr(0, path.size() - 4) + "-scenes.png"
            : path + "-scenes.png";
    // Four pictures of 320 and their gaps fit a row, one for each set of angles.
    sheet_png frames(4 * 328 + 8);
    for (const scene& s : scenes) {
        space first, second;
        first.default_tex = textures[s.texture];
        load_object_file(first, s.object, 1, s.scale);
        if (s.second) {
            second.default_tex = textures[2];
            // The second object takes texture 2 ("sirppi") and scale 1.0 whatever the scene's own
            // texture and scale say.
            load_object_file(second, s.second, 1, 1.0);
        }
        camera.camera = vector(0, 0, s.camera_z);
        for (const auto& a : angles) {
            // One buffer serves all the pictures, so the last one is cleared before anything is
            // blended or drawn. Then the order is background, object, logo, each over what is
            // there.
            std::fill(d.buffer(), d.buffer() + frame_words, 0u);
            if (s.zoom) {
                // The third angle also serves as the zoom's position, so the four pictures show it
                // at 255, 330, 100 and 0.
                zoom_frame(*s.zoom, background, static_cast<int32_t>(a[2]), std::max(0, s.lights));
                d.blend(background, show->sum_table.get());
            }
            first.set_angles(a[0], a[1], a[2]);
            if (s.second) {
                second.set_angles(a[2] / 2, a[0], 2 * a[1]);
                // Each object gets its own angles before the merge, and `both` is new for each
                // picture, so nothing from an earlier angle stays in it.
                space both;
                both.merge(first);
                both.merge(second);
                camera.draw(both);
            } else {
                camera.draw(first);
            }
            if (s.lights < 0) d.blend(show->logo.get(), show->average_table.get());
            std::vector<uint32_t> w(d.buffer(), d.buffer() + frame_words);
            // The last set of angles is kept in true colour; the other three go through the
            // palette as the screen would show them.
            if (&a == &angles[3]) frames.add(frame_width, frame_height, w);
            else frames.add(frame_width, frame_height, displayed(d, w));
        }
        frames.newline();
    }
    // Every frame has been copied into `frames` by now, so neither the zoom nor the display is
    // needed for writing.
    zoom_free();
    d.close();
    // In one file the scenes go below the pictures, and the sheet widens from 1064 to the scenes'
    // 1320.
    if (!apart) pics.append(frames);
    sheet_png& last = apart ? frames : pics;
    const std::string& last_path = apart ? scenes_path : path;
    // With `apart`, a failure here leaves the pictures' file in place, already written.
    if (!last.write(last_path)) {
        error = "cannot write " + last_path;
        return false;
    }
    return true;
}

}  // namespace sheet
