// The page's program: the show as `demo` plays it, on the web back-end, started by the
// page once the visitor has chosen sound or no sound. The page's test mode runs it on the
// virtual clock as `capture` does and hands back what capture would write: the number of
// video frames, every song poll, and the CRC-32 of every Nth show's frame memory.
#include <emscripten.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "driver/observer.h"
#include "driver/show.h"
#include "driver/song.h"
#include "kit/kit.h"
#include "platform/video.h"
#include "platform/web.h"
#include "version.h"

// What the page asked for (Module.page.options).
EM_JS(int, js_option, (const char* name, int fallback), {
    const v = Module.page.options[UTF8ToString(name)];
    return v === undefined || v === null ? fallback : v | 0;
});
EM_JS(void, js_status, (int scene, uint32_t position, uint32_t row, double frames), {
    Module.page.status(scene, position, row, frames);
});
EM_JS(void, js_virtual_done,
      (double frames, double polls, const uint32_t* crcs, int crc_count, const char* poll_text, const char* wav),
      { Module.page.virtualDone(frames, polls, HEAPU32.slice(crcs >> 2, (crcs >> 2) + crc_count),
                                UTF8ToString(poll_text), UTF8ToString(wav)); });

namespace {

// zlib's CRC-32 (the reflected polynomial 0xEDB88320), a table built once.
uint32_t crc32(const uint8_t* bytes, size_t n) {
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// While playing: the page's status line follows every poll.
class status_watch : public show_observer {
public:
    void on_poll(const song_state& s, const show_state& show) override {
        js_status(show.scene, s.position, s.row, static_cast<double>(web::frames_presented()));
    }
};

// The virtual clock's record, as capture keeps it: a show belongs to the poll that
// follows it; nothing after poll `to` counts, and the show stops there. From a scene
// (`scene` > 0), as capture's --scene: the frames before its first are played without
// being drawn, the record starts at that frame's poll, and `polls` > 0 counts from there.
class virtual_record : public show_observer {
public:
    virtual_record(int every, int64_t to, int scene, int64_t polls)
        : every_(every < 1 ? 1 : every), to_(to), scene_(scene), polls_wanted_(polls), from_(scene > 0 ? -1 : 0) {}

    void timeline_started(const show_state& show) override { show_ = &show; }
    void timeline_ended() override { show_ = nullptr; }
    bool wants_pixels(const show_state& show) override { return scene_found() || show.scene >= scene_; }

    void on_show() {
        if (!scene_found() && show_ && show_->scene >= scene_) {
            from_ = polls_;
            if (polls_wanted_ > 0 && (to_ < 0 || from_ + polls_wanted_ - 1 < to_)) to_ = from_ + polls_wanted_ - 1;
        }
        const int64_t show = shows_++;
        if (!scene_found() || !in_range(polls_)) return;
        if (show % every_ == 0) crcs_.push_back(crc32(platform::frame_memory(), platform::frame_bytes));
    }
    void on_poll(const song_state& s, const show_state&) override {
        const int64_t k = polls_++;
        if (scene_found() && k >= from_ && in_range(k)) {
            char line[64];
            std::snprintf(line, sizeof line, "%" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n", s.position,
                          s.pattern, s.row, s.sync);
            poll_text_ += line;
            ++written_;
        }
        if (k == to_) web::set_key_waiting_from_frame(web::frames_presented());
    }
    void report(const char* wav) const {
        js_virtual_done(static_cast<double>(written_), static_cast<double>(written_), crcs_.data(),
                        static_cast<int>(crcs_.size()), poll_text_.c_str(), wav);
    }

private:
    bool in_range(int64_t k) const { return to_ < 0 || k <= to_; }
    bool scene_found() const { return from_ >= 0; }

    int every_;
    int64_t to_;
    int scene_;
    int64_t polls_wanted_;
    const show_state* show_ = nullptr;
    int64_t from_;        // the first poll recorded, once known (0 without a scene)
    int64_t shows_ = 0;
    int64_t polls_ = 0;
    int64_t written_ = 0;
    std::vector<uint32_t> crcs_;
    std::string poll_text_;
};

}  // namespace

// The page's "about" line: the project's name and version.
extern "C" EMSCRIPTEN_KEEPALIVE const char* page_version() { return version_line(); }

int main() {
    if (chdir("/data") != 0) {
        std::fprintf(stderr, "the show's data are missing from the page (no /data)\n");
        return 1;
    }
    char name[] = "kuvakalastamo";
    char* argv[] = {name, nullptr};

    if (js_option("virtual", 0) != 0) {
        const char* wav = js_option("sound", 0) > 0 ? "/tmp/show.wav" : "/dev/null";
        web::use_virtual_clock(true);
        const int scene = js_option("scene", 0);
        virtual_record record(js_option("every", 1), js_option("to", -1), scene, js_option("polls", 0));
        const int key = js_option("key", -1);
        if (key >= 0) web::set_key_waiting_from_frame(key + 1);
        web::set_frame_hook([&record] { record.on_show(); });
        kit::use_wav_output(wav);
        const int status = demo_main(1, argv, &record);
        web::set_frame_hook(nullptr);
        record.report(wav);
        return status;
    }

    // The page's timer runs the ticks due on the page's clock: it keeps the rate whatever
    // else the browser's main thread is doing, so the rate is not measured (a measurement on
    // a busy page fails for no reason). The page's test of the slow-timer warning asks for it.
    kit::assume_timer_rate(js_option("slow_timer", 0) != 0 ? 0 : 1);
    web::allow_sound(js_option("sound", 1) != 0);
    status_watch watch;
    // From a scene (#scene=N): played ahead to its first frame as demo --scene does.
    const int scene = js_option("scene", 0);
    return demo_main(1, argv, &watch, nullptr, scene >= 1 && scene <= 7 ? scene : 0);
}
