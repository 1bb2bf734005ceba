// Byte-exact record fields: every record is a fixed array of bytes, and each
// field is a named offset into it. Reading and writing go byte by byte in
// little-endian order, so the layout never depends on the compiler's packing,
// the host's byte order or its alignment rules.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

// Field descriptors. Records declare them as static constexpr members.
struct u8_field {
    std::size_t off;
    static constexpr std::size_t size = 1;
};
struct u16_field {
    std::size_t off;
    static constexpr std::size_t size = 2;
};
struct s16_field {
    std::size_t off;
    static constexpr std::size_t size = 2;
};
struct u32_field {
    std::size_t off;
    static constexpr std::size_t size = 4;
};
struct s32_field {
    std::size_t off;
    static constexpr std::size_t size = 4;
};
// A fixed-size character array holding a NUL-terminated string (usable length size - 1).
struct text_field {
    std::size_t off;
    std::size_t size;
};
// Raw bytes: reserved areas, arrays kept as they are.
struct bytes_field {
    std::size_t off;
    std::size_t size;
};

inline std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void store_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_u32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// The storage and accessors every record shares. A new record is zero-filled.
template <std::size_t Size>
struct record_bytes {
    static constexpr std::size_t record_size = Size;
    std::array<std::uint8_t, Size> raw{};

    std::uint8_t* data() { return raw.data(); }
    const std::uint8_t* data() const { return raw.data(); }
    void clear() { raw.fill(0); }

    std::uint8_t get(u8_field f) const { return raw[f.off]; }
    void set(u8_field f, std::uint8_t v) { raw[f.off] = v; }
    std::uint16_t get(u16_field f) const { return load_u16(raw.data() + f.off); }
    void set(u16_field f, std::uint16_t v) { store_u16(raw.data() + f.off, v); }
    std::int16_t get(s16_field f) const { return static_cast<std::int16_t>(load_u16(raw.data() + f.off)); }
    void set(s16_field f, std::int16_t v) { store_u16(raw.data() + f.off, static_cast<std::uint16_t>(v)); }
    std::uint32_t get(u32_field f) const { return load_u32(raw.data() + f.off); }
    void set(u32_field f, std::uint32_t v) { store_u32(raw.data() + f.off, v); }
    std::int32_t get(s32_field f) const { return static_cast<std::int32_t>(load_u32(raw.data() + f.off)); }
    void set(s32_field f, std::int32_t v) { store_u32(raw.data() + f.off, static_cast<std::uint32_t>(v)); }

    // The text field as a C string in place (the editors edit it there). The last
    // byte of the field is forced to NUL so that a damaged record cannot run over.
    char* text(text_field f) {
        raw[f.off + f.size - 1] = 0;
        return reinterpret_cast<char*>(raw.data() + f.off);
    }
    std::string_view text(text_field f) const {
        const char* p = reinterpret_cast<const char*>(raw.data() + f.off);
        const void* end = std::memchr(p, 0, f.size - 1);
        return {p, end ? static_cast<std::size_t>(static_cast<const char*>(end) - p) : f.size - 1};
    }
    // Stores at most size - 1 characters and zero-fills the rest of the field.
    void set(text_field f, std::string_view s) {
        std::size_t n = s.size() < f.size - 1 ? s.size() : f.size - 1;
        std::memset(raw.data() + f.off, 0, f.size);
        if (n) std::memcpy(raw.data() + f.off, s.data(), n);
    }
    std::uint8_t* bytes(bytes_field f) { return raw.data() + f.off; }
    const std::uint8_t* bytes(bytes_field f) const { return raw.data() + f.off; }

    bool bit(u8_field f, unsigned b) const { return (raw[f.off] >> b) & 1u; }
    void set_bit(u8_field f, unsigned b, bool on) {
        if (on)
            raw[f.off] = static_cast<std::uint8_t>(raw[f.off] | (1u << b));
        else
            raw[f.off] = static_cast<std::uint8_t>(raw[f.off] & ~(1u << b));
    }
};

// Compile-time layout check: the listed fields, in order, must follow each
// other without gaps or overlaps and end exactly at the record size.
struct field_span {
    std::size_t off;
    std::size_t size;
    constexpr field_span(u8_field f) : off(f.off), size(1) {}
    constexpr field_span(u16_field f) : off(f.off), size(2) {}
    constexpr field_span(s16_field f) : off(f.off), size(2) {}
    constexpr field_span(u32_field f) : off(f.off), size(4) {}
    constexpr field_span(s32_field f) : off(f.off), size(4) {}
    constexpr field_span(text_field f) : off(f.off), size(f.size) {}
    constexpr field_span(bytes_field f) : off(f.off), size(f.size) {}
};
constexpr bool layout_is_contiguous(std::initializer_list<field_span> fields, std::size_t total) {
    std::size_t next = 0;
    for (const field_span& f : fields) {
        if (f.off != next) return false;
        next += f.size;
    }
    return next == total;
}
