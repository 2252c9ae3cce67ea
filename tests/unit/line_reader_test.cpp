// The text reading shared by the run-time layers: carriage returns, line feeds, byte 26, the end of the bytes
// and read errors, whatever the size of the chunks the source hands out and of the reader's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/line_reader.h"

namespace {

using namespace std::string_literals;  // inputs with NUL bytes in them

// Used both as an offset that no read reaches and as a chunk size without limit.
constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

// Bytes from memory, at most chunk of them per read. At offset failAt one read gives 0, as a read error does;
// a reader that asked again would be handed the rest.
class MemorySource final : public runtime::ByteSource {
public:
    MemorySource(std::string bytes, std::size_t chunk, std::size_t failAt)
        : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

    // Gives 0 both at the error offset and at the end of the bytes.
    std::size_t read(char* buffer, std::size_t size) override {
        // failed_ lets the error happen once. The next read goes on from the same position, which
        // exposes a reader that asks again after a 0.
        if (position_ == failAt_ && !failed_) {
            failed_ = true;
            return 0;
        }
        std::size_t count = std::min({size, chunk_, bytes_.size() - position_});
        // Cuts the read so that it stops exactly at failAt. With 9 bytes, failAt 4 and room for 7,
        // the first read gives 4 bytes, the second 0, and a third would give the other 5.
        if (!failed_ && failAt_ > position_) count = std::min(count, failAt_ - position_);
        bytes_.copy(buffer, count, position_);
        position_ += count;
        return count;
    }

private:
    std::string bytes_;
    std::size_t chunk_;
    std::size_t failAt_;
    std::size_t position_ = 0;
    bool failed_ = false;
};

TEST(LineReaderTest, SplitsBytesIntoLines) {
    const std::string longLine(100'000, 'L');  // longer than the default buffer
    const std::string mediumLine(200, 'm');
    // The rule behind the CR cases: a CR is dropped and the character after it is kept, even
    // another CR. So "a", CR, CR, CR, LF gives "a", CR, LF: the first CR is dropped, the second
    // kept, the third dropped, the LF kept. Ctrl-Z ends the text, even right after a dropped CR,
    // and what came before it on the line is still a line if it is not empty.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        std::size_t failAt = kNever;
    } cases[] = {
        {"LF line ends", "ab\ncd\n", {"ab\n", "cd\n"}},
        {"CR LF line ends", "ab\r\ncd\r\n", {"ab\n", "cd\n"}},
        {"empty lines", "\n\r\n\n", {"\n", "\n", "\n"}},
        {"a lone CR inside a line", "a\rb\r\n", {"ab\n"}},
        {"a lone CR ending the bytes", "ab\r", {"ab"}},
        {"a lone CR as the whole input", "\r", {}},
        {"CR CR keeps the second", "a\r\rb\n", {"a\rb\n"}},
        {"CR CR LF", "a\r\r\nb", {"a\r\n", "b"}},
        {"CR CR CR LF", "a\r\r\r\n", {"a\r\n"}},
        {"four CRs keep two", "\r\r\r\r", {"\r\r"}},
        {"a line of CR CR LF", "\r\r\nx\n", {"\r\n", "x\n"}},
        {"a CR pair after a chunk of text", "abcdef\r\r\nx", {"abcdef\r\n", "x"}},
        {"CR LF after a chunk of text", "abcdef\r\nghijklm\r\nn", {"abcdef\n", "ghijklm\n", "n"}},
        {"CRs at many offsets", "a\rbc\rdef\rghij\r\r\rklmnopq\r\n", {"abcdefghij\rklmnopq\n"}},
        {"Ctrl-Z in the middle of a line", "ab\ncd\x1a" "ef\ngh\n", {"ab\n", "cd"}},
        {"Ctrl-Z in the middle of a CR LF line", "ab\r\ncd\x1a" "ef\r\ngh\r\n", {"ab\n", "cd"}},
        {"Ctrl-Z at the start of a line", "ab\n\x1a" "cd\n", {"ab\n"}},
        {"Ctrl-Z at the start of a CR LF line", "ab\r\n\x1a\r\n", {"ab\n"}},
        {"Ctrl-Z first", "\x1a" "ab\n", {}},
        {"Ctrl-Z after CR text", "ab\r\n\r\r\x1a\r\n", {"ab\n", "\r"}},
        {"Ctrl-Z right after a dropped CR", "ab\r\x1a" "cd\n", {"ab"}},
        {"no final LF", "ab\ncd", {"ab\n", "cd"}},
        {"a single character", "x", {"x"}},
        {"empty input", "", {}},
        {"NUL and high bytes are characters", "a\0b\n\xff\xfe"s, {"a\0b\n"s, "\xff\xfe"}},
        {"a line longer than any buffer", longLine + "\r\n" + mediumLine, {longLine + "\n", mediumLine}},
        {"a read error inside a line", "ab\ncd\nef\n", {"ab\n", "c"}, 4},
        {"a read error at a line start", "ab\ncd\n", {"ab\n"}, 3},
        {"a read error at once", "ab\n", {}, 0},
        {"a read error after a CR", "ab\r\rcd\n", {"ab"}, 3},
    };
    // Chunks and buffers of 1 to 3 bytes split CR pairs and CR LF at their borders, so what the
    // reader knows about a dropped CR has to survive the next read.
    const std::size_t chunks[] = {1, 2, 3, 7, kNever};
    const std::size_t buffers[] = {1, 2, 3, 5, 64 * 1024};

    for (const auto& c : cases) {
        for (const std::size_t chunk : chunks) {
            for (const std::size_t buffer : buffers) {
                SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk) + ", buffer of " +
                             std::to_string(buffer));
                // The source is used up by reading, so each combination gets a new one.
                runtime::LineReader reader(std::make_unique<MemorySource>(c.bytes, chunk, c.failAt), buffer);
                std::vector<std::string> got;
                while (std::optional<std::string> line = reader.next()) {
                    got.push_back(std::move(*line));
                    // Two lines too many are let in before the loop gives up, enough for the
                    // comparison below to fail and show them.
                    if (got.size() > c.lines.size() + 1) break;  // a reader that never ends
                }
                EXPECT_EQ(got, c.lines);
                // After a read error or Ctrl-Z the source may still have bytes to give, so the
                // reader must remember that it has ended.
                for (int again = 0; again < 2; ++again) {
                    const std::optional<std::string> extra = reader.next();
                    EXPECT_FALSE(extra) << "a line after the end: " << ::testing::PrintToString(*extra);
                }
            }
        }
    }
}

}  // namespace
