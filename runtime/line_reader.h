// Text reading shared by every run-time layer: carriage returns dropped, lines up to their line feed,
// byte 26 as the end of the file.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

// Where the bytes come from: a file on Windows, a host file in the tests.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to size bytes; 0 at the end of the file or on a read error.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

class LineReader {
public:
    explicit LineReader(std::unique_ptr<ByteSource> source, std::size_t bufferSize = 64 * 1024);

    // The next line with its line feed, or the last one without; nothing at the end. A line given is never
    // empty.
    std::optional<std::string> next();

private:
    bool refill();

    std::unique_ptr<ByteSource> source_;
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    bool ended_ = false;     // the source is exhausted, or byte 26 was met
    bool keepNextCr_ = false;  // the byte after a dropped carriage return is taken as it stands
};

}  // namespace runtime
