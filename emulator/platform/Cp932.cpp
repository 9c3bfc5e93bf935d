/*
 * Converts between CP932 bytes and Qt strings through iconv, putting a replacement in place of
 * each sequence iconv refuses instead of failing, and cuts byte strings without splitting a
 * double-byte character. Each call builds its own Converter around one iconv descriptor. Run
 * converts into a 1024-byte buffer, chunk by chunk. At a refusal it appends the replacement and
 * drops input bytes chosen by the caller's skip function. Decoding drops one byte per refusal,
 * while encoding drops one whole UTF-8 character.
 */
#include "platform/Cp932.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (Valid()) iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // iconv_open reports failure as (iconv_t)-1, so the destructor and both callers test this
    // before using m_cd.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; at a sequence iconv refuses, skip(bytes left)
    // tells how many input bytes to drop and replacement goes to the output.
    template <typename Skip>
    QByteArray Run(const QByteArray& in, const QByteArray& replacement, Skip skip, bool* clean) {
        QByteArray out;
        out.reserve(in.size() * 2 + 8);
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char buffer[1024];
        *clean = true;
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            size_t r = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<qsizetype>(dst - buffer));
            if (r != static_cast<size_t>(-1)) continue;
            // E2BIG only means the buffer filled; its converted part is already appended, so the
            // loop continues with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ: a sequence without a mapping; EINVAL: cut off at the end.
            *clean = false;
            out.append(replacement);
            // EINVAL means a character is cut off at the end, so every remaining byte is dropped
            // behind one replacement.
            size_t n = errno == EINVAL ? srcLeft : skip(src, srcLeft);
            src += n;
            srcLeft -= n;
            // Resets the conversion state so that the bytes after the dropped ones start fresh.
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts at p (1 for a stray byte).
size_t Utf8Length(const char* p, size_t left) {
    auto lead = static_cast<unsigned char>(*p);
    // For example, lead 0xE3 gives 0xE3 >> 4 == 0xE, so 3 bytes; a continuation byte such as 0x9A
    // matches no pattern and counts as 1.
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    // Clamped so that a sequence cut off at the end never skips past the input.
    return n <= left ? n : left;
}

}  // namespace

QString DecodeCp932(const QByteArray& bytes, bool* ok) {
    bool clean = true;
    QString result;
    Converter cd("UTF-8", "CP932");
    if (!cd.Valid()) {
        clean = false;
    } else {
        // One replacement character per refused byte.
        QByteArray utf8 = cd.Run(bytes, QByteArray("\xEF\xBF\xBD"),
                                 [](const char*, size_t) { return size_t{1}; }, &clean);
        result = QString::fromUtf8(utf8);
    }
    if (ok) *ok = clean;
    return result;
}

QByteArray EncodeCp932(const QString& text, bool* ok) {
    bool clean = true;
    QByteArray result;
    Converter cd("CP932", "UTF-8");
    if (!cd.Valid()) {
        clean = false;
    } else {
        result = cd.Run(text.toUtf8(), QByteArray("?"),
                        [](const char* p, size_t left) { return Utf8Length(p, left); }, &clean);
    }
    if (ok) *ok = clean;
    return result;
}

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

QByteArray Cp932Prefix(const QByteArray& bytes, qsizetype maxBytes) {
    if (bytes.size() <= maxBytes) return bytes;
    qsizetype end = 0;
    while (end < bytes.size()) {
        // The byte after a lead byte is taken as its trail without checking. For 41 82 A0 42 with
        // maxBytes 2: 0x41 gives end 1; 0x82 is a lead, so next is 3 > 2 and the prefix is 41.
        const qsizetype next = end + (IsCp932LeadByte(static_cast<unsigned char>(bytes[end])) ? 2 : 1);
        if (next > maxBytes) break;
        end = next;
    }
    return bytes.left(end);
}

}  // namespace platform
