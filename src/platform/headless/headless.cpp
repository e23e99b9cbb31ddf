#include "platform/headless/headless.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/pc/keys.h"
#include "platform/pc/memory.h"

namespace pc {
namespace {

struct ScriptExhausted {};

struct NamedByte {
    const char* name;
    uint8_t byte;
};
constexpr NamedByte named_bytes[] = {
    {"esc", KEY_ESC}, {"enter", KEY_ENTER}, {"tab", KEY_TAB}, {"backspace", KEY_BACKSPACE}, {"space", KEY_SPACE},
};

Screen capture_screen() {
    const uint8_t* video = video_buffer();
    return Screen{std::vector<uint8_t>(video, video + SCREEN_BYTES), video_state()};
}

class HeadlessFrontEnd : public FrontEnd {
public:
    HeadlessFrontEnd(std::vector<std::vector<uint8_t>> script, HeadlessResult& result)
        : script_(std::move(script)), result_(result) {}

    void wait_for_keys() override {
        result_.key_waits.push_back(capture_screen());
        result_.bells_at_wait.push_back(bell_count());
        if (next_ == script_.size()) throw ScriptExhausted{};
        for (uint8_t byte : script_[next_++]) key_push(byte);
    }
    void bell() override {}
    void standard_error(const uint8_t* bytes, size_t size) override {
        result_.standard_error.append(reinterpret_cast<const char*>(bytes), size);
    }

private:
    std::vector<std::vector<uint8_t>> script_;
    size_t next_ = 0;
    HeadlessResult& result_;
};

// The result crosses from the child to the parent as a flat byte stream.
class Writer {
public:
    void bytes(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    template <typename T> void value(const T& v) { bytes(&v, sizeof v); }
    void text(const std::string& s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
    void screen(const Screen& s) {
        bytes(s.cells.data(), SCREEN_BYTES);
        value(s.video);
    }
    const std::vector<uint8_t>& data() const { return out_; }

private:
    std::vector<uint8_t> out_;
};

class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& in) : in_(in) {}
    bool bytes(void* data, size_t size) {
        if (in_.size() - pos_ < size) return false;
        std::memcpy(data, in_.data() + pos_, size);
        pos_ += size;
        return true;
    }
    template <typename T> bool value(T& v) { return bytes(&v, sizeof v); }
    bool text(std::string& s) {
        size_t size = 0;
        if (!value(size) || in_.size() - pos_ < size) return false;
        s.assign(reinterpret_cast<const char*>(in_.data() + pos_), size);
        pos_ += size;
        return true;
    }
    bool screen(Screen& s) {
        s.cells.resize(SCREEN_BYTES);
        return bytes(s.cells.data(), SCREEN_BYTES) && value(s.video);
    }

private:
    const std::vector<uint8_t>& in_;
    size_t pos_ = 0;
};

std::vector<uint8_t> serialize(const HeadlessResult& r) {
    Writer w;
    w.value(r.exit_code);
    w.text(r.error);
    w.value(r.bells);
    w.text(r.standard_error);
    w.screen(r.screen);
    w.value(r.key_waits.size());
    for (size_t i = 0; i < r.key_waits.size(); ++i) {
        w.screen(r.key_waits[i]);
        w.value(r.bells_at_wait[i]);
    }
    w.value(r.video);
    w.value(r.vector_segment);
    w.value(r.vector_offset);
    w.value(r.break_checking);
    return w.data();
}

bool deserialize(const std::vector<uint8_t>& data, HeadlessResult& r) {
    Reader in(data);
    size_t waits = 0;
    if (!in.value(r.exit_code) || !in.text(r.error) || !in.value(r.bells) || !in.text(r.standard_error) || !in.screen(r.screen) || !in.value(waits))
        return false;
    if (waits > data.size() / SCREEN_BYTES) return false;
    r.key_waits.resize(waits);
    r.bells_at_wait.resize(waits);
    for (size_t i = 0; i < waits; ++i)
        if (!in.screen(r.key_waits[i]) || !in.value(r.bells_at_wait[i])) return false;
    return in.value(r.video) && in.value(r.vector_segment) && in.value(r.vector_offset) && in.value(r.break_checking);
}

[[noreturn]] void run_child(const HeadlessSetup& setup, ProgramEntry entry, int out_fd) {
    HeadlessResult result;
    try {
        if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0)
            throw std::runtime_error("cannot enter " + setup.directory);
        for (const auto& [name, value] : setup.environment) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        HeadlessFrontEnd front(parse_key_script(setup.keys), result);
        boot(setup.config, &front);
        std::vector<std::string> words;
        words.push_back("dsklog");
        words.insert(words.end(), setup.args.begin(), setup.args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        try {
            result.exit_code = run_entry(entry, static_cast<int>(words.size()), argv.data());
        } catch (const ScriptExhausted&) {
            result.error = "the key script ran out while the program waited for a key";
        }
        result.bells = bell_count();
        result.screen = capture_screen();
        result.video = video_state();
        for (int n = 0; n < 256; ++n) read_vector(static_cast<uint8_t>(n), result.vector_segment[n], result.vector_offset[n]);
        result.break_checking = break_checking();
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    std::vector<uint8_t> data = serialize(result);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(out_fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(out_fd);
    _exit(0);
}

}  // namespace

std::string Screen::row(int r) const { return screen_row_utf8(cells.data(), r - 1); }
uint8_t Screen::char_at(int r, int c) const { return cells[((r - 1) * SCREEN_COLUMNS + (c - 1)) * 2]; }
uint8_t Screen::attr_at(int r, int c) const { return cells[((r - 1) * SCREEN_COLUMNS + (c - 1)) * 2 + 1]; }
std::string Screen::text() const { return screen_text(cells.data()); }

std::vector<std::vector<uint8_t>> parse_key_script(const std::string& script) {
    std::vector<std::vector<uint8_t>> keys;
    size_t i = 0;
    while (i < script.size()) {
        if (script[i] == ' ' || script[i] == '\t' || script[i] == '\n') {
            ++i;
            continue;
        }
        if (script[i] == '"') {
            ++i;
            while (i < script.size() && script[i] != '"') {
                if (script[i] == '\\' && i + 1 < script.size()) ++i;
                keys.push_back({static_cast<uint8_t>(script[i++])});
            }
            if (i == script.size()) throw std::invalid_argument("unterminated text in key script");
            ++i;
            continue;
        }
        size_t end = script.find_first_of(" \t\n", i);
        if (end == std::string::npos) end = script.size();
        std::string word = script.substr(i, end - i);
        i = end;
        if (word.size() == 4 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
            keys.push_back({static_cast<uint8_t>(std::stoi(word.substr(2), nullptr, 16))});
            continue;
        }
        if (std::optional<uint8_t> scan = scan_code_of(word)) {
            keys.push_back({0, *scan});
            continue;
        }
        bool found = false;
        for (const NamedByte& named : named_bytes) {
            if (strcasecmp(word.c_str(), named.name) == 0) {
                keys.push_back({named.byte});
                found = true;
            }
        }
        if (!found) throw std::invalid_argument("not a key: " + word);
    }
    return keys;
}

HeadlessResult run_headless(const HeadlessSetup& setup, ProgramEntry entry) {
    parse_key_script(setup.keys);  // a bad script is the caller's error, raised here
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        close(fds[0]);
        run_child(setup, entry, fds[1]);
    }
    close(fds[1]);
    std::vector<uint8_t> data;
    uint8_t buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    HeadlessResult result;
    if (!deserialize(data, result)) {
        result = HeadlessResult{};
        result.error = WIFSIGNALED(status) ? "the program crashed with signal " + std::to_string(WTERMSIG(status))
                                           : "the program ended without a result (exit status " +
                                                 std::to_string(WEXITSTATUS(status)) + ")";
    }
    return result;
}

}  // namespace pc
