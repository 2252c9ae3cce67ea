// Splits a byte stream into text lines the way Windows text reading does.
#include "runtime/line_reader.h"

#include <algorithm>
#include <cstring>

namespace runtime {

namespace {
constexpr char kEndOfFile = 26;  // Ctrl-Z

// memchr returns null when the byte is absent or the range is empty, so callers may pass from
// equal to to.
const char* find(const char* from, const char* to, char wanted) {
    return static_cast<const char*>(std::memchr(from, wanted, static_cast<std::size_t>(to - from)));
}
}  // namespace

// A size of 0 becomes 1, since a zero-byte read would look like the end of the source.
LineReader::LineReader(std::unique_ptr<ByteSource> source, std::size_t bufferSize)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(bufferSize, 1)) {}

// Overwrites the buffer, so next() calls it only once every byte is consumed. An empty read sets
// ended_, after which the source is not asked again.
bool LineReader::refill() {
    if (ended_) return false;
    filled_ = source_->read(buffer_.data(), buffer_.size());
    position_ = 0;
    if (filled_ == 0) ended_ = true;
    return filled_ != 0;
}

std::optional<std::string> LineReader::next() {
    std::string line;
    for (;;) {
        if (position_ == filled_ && !refill()) break;
        const char* start = buffer_.data() + position_;
        const char* stop = buffer_.data() + filled_;

        // The flag is a member, so a pair of carriage returns split between two buffers is still
        // recognised. "a\r\r\n" gives "a\r\n": the first is dropped, the second kept.
        if (keepNextCr_) {
            keepNextCr_ = false;
            if (*start == '\r') {
                line += '\r';
                ++position_;
                continue;
            }
        }

        const char* lineFeed = find(start, stop, '\n');
        // The common line, whole in the buffer and ending in CR LF, with no other carriage return and no byte
        // 26: copied once into a string of its final size.
        if (lineFeed != nullptr && lineFeed > start && lineFeed[-1] == '\r') {
            const char* textEnd = lineFeed - 1;
            if (find(start, textEnd, '\r') == nullptr && find(start, textEnd, kEndOfFile) == nullptr) {
                line.reserve(line.size() + static_cast<std::size_t>(textEnd - start) + 1);
                line.append(start, textEnd);
                line += '\n';
                position_ += static_cast<std::size_t>(lineFeed - start) + 1;
                return line;
            }
        }
        const char* scanEnd = lineFeed != nullptr ? lineFeed : stop;
        const char* carriageReturn = find(start, scanEnd, '\r');
        // Looks only before the first carriage return or line feed, so bytes are handled in stream
        // order.
        const char* endOfFile = find(start, carriageReturn != nullptr ? carriageReturn : scanEnd, kEndOfFile);

        if (endOfFile != nullptr) {
            line.append(start, endOfFile);
            ended_ = true;
            // Emptying the buffer discards what follows byte 26, and later calls find nothing
            // more.
            position_ = filled_ = 0;
            break;
        }
        if (carriageReturn != nullptr) {
            line.append(start, carriageReturn);
            position_ += static_cast<std::size_t>(carriageReturn - start) + 1;
            keepNextCr_ = true;
            continue;
        }
        if (lineFeed != nullptr) {
            line.append(start, lineFeed + 1);
            position_ += static_cast<std::size_t>(lineFeed - start) + 1;
            return line;
        }
        // No line end yet: keep this piece and refill.
        line.append(start, stop);
        position_ = filled_;
    }
    // A blank line comes back as "\n", so an empty string here means the end; a last line without
    // a line feed is returned without one.
    if (line.empty()) return std::nullopt;
    return line;
}

}  // namespace runtime
