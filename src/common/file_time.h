#pragma once
// A portable FILETIME: 100-ns ticks since 1601-01-01 UTC, two 32-bit halves,
// low half first, exactly as the hosts and Windows lay it out.
#include <cstdint>
#include <ctime>

namespace kestran {

struct FileTime {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;
};

// Ticks between 1601-01-01 and the Unix epoch 1970-01-01.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;
constexpr std::uint64_t kTicksPerSecond = 10000000ULL;

inline std::uint64_t toTicks(FileTime t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; }

inline FileTime fromTicks(std::uint64_t ticks) {
    return FileTime{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32)};
}

// Seconds and nanoseconds since the Unix epoch; times before 1970 come out negative.
inline FileTime fromUnixTime(std::int64_t seconds, std::int64_t nanoseconds = 0) {
    const std::int64_t ticks = seconds * static_cast<std::int64_t>(kTicksPerSecond) + nanoseconds / 100 +
                               static_cast<std::int64_t>(kUnixEpochTicks);
    return fromTicks(ticks < 0 ? 0 : static_cast<std::uint64_t>(ticks));
}

// A time as whole seconds since the Unix epoch, rounded down (times before 1970 come out
// negative), and the ticks after them (0 to kTicksPerSecond - 1): the one way from a
// FileTime to the Unix clock.
struct UnixTime {
    std::int64_t seconds = 0;
    std::int64_t ticks = 0;
};

inline UnixTime toUnixTime(FileTime t) {
    const std::uint64_t ticks = toTicks(t);
    if (ticks >= kUnixEpochTicks) {
        return UnixTime{static_cast<std::int64_t>((ticks - kUnixEpochTicks) / kTicksPerSecond),
                        static_cast<std::int64_t>((ticks - kUnixEpochTicks) % kTicksPerSecond)};
    }
    const std::uint64_t before = kUnixEpochTicks - ticks;
    UnixTime result{-static_cast<std::int64_t>(before / kTicksPerSecond),
                    static_cast<std::int64_t>(before % kTicksPerSecond)};
    if (result.ticks != 0) {
        result.seconds -= 1;
        result.ticks = static_cast<std::int64_t>(kTicksPerSecond) - result.ticks;
    }
    return result;
}

inline std::int64_t toUnixSeconds(FileTime t) { return toUnixTime(t).seconds; }

inline bool operator==(FileTime a, FileTime b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}
inline bool operator!=(FileTime a, FileTime b) { return !(a == b); }

}  // namespace kestran
