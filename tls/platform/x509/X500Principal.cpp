/*
 * Turns X.509 names into text and builds principals from native names or DER. For each rendering,
 * rdnsOf splits the name into RDNs, last first, and render formats each pair through rfc2253Value
 * or canonicalValue and joins them. The canonical form also sorts the pairs inside an RDN and
 * folds case and compatibility characters, so that names differing in these ways give the same
 * text. The intermediate pairs point into the X509_NAME, which must stay alive and unchanged
 * during rendering.
 */
#include "tls/platform/x509/X500Principal.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tls/platform/core/Codec.hpp"
#include "tls/platform/core/Exceptions.hpp"
#include "tls/platform/detail/OpenSsl.hpp"
#include "tls/platform/text/Text.hpp"

namespace tls::platform::x509 {

namespace {

// Characters that the RFC 2253 form escapes with a backslash wherever they occur.
constexpr std::string_view kRfc2253Escaped = ",=+<>#;\"\\";
// Characters that the canonical form escapes (a leading '#' is handled apart).
constexpr std::string_view kCanonicalEscaped = ",+\"\\<>;";

struct Ava {
  std::string keyword;          // empty when the type has no keyword
  std::string oid;              // dotted form
  std::vector<unsigned long> oidParts;
  int tag = 0;
  // Borrowed from the X509_NAME; not freed here.
  const ASN1_STRING* value = nullptr;
};

// A type outside this table is written as its dotted OID with a hex value. An e-mail attribute
// holding the IA5String "a@b" becomes 1.2.840.113549.1.9.1=#1603614062.
const char* keywordOf(int nid) {
  switch (nid) {
    case NID_commonName: return "CN";
    case NID_countryName: return "C";
    case NID_localityName: return "L";
    case NID_stateOrProvinceName: return "ST";
    case NID_organizationName: return "O";
    case NID_organizationalUnitName: return "OU";
    case NID_streetAddress: return "STREET";
    case NID_domainComponent: return "DC";
    case NID_userId: return "UID";
    default: return nullptr;
  }
}

// Hex of the whole DER element, tag and length included, so the string type survives. If the
// encoding fails, "#" alone is returned.
std::string hexOfValue(const ASN1_STRING* value) {
  detail::Asn1TypePtr t(ASN1_TYPE_new());
  if (!t) throw RuntimeException("out of memory");
  std::string out = "#";
  // set1 stores a copy, so freeing t leaves the name's own value intact.
  if (ASN1_TYPE_set1(t.get(), ASN1_STRING_type(value), value) == 1) {
    int n = i2d_ASN1_TYPE(t.get(), nullptr);
    if (n > 0) {
      std::vector<std::uint8_t> der(static_cast<std::size_t>(n));
      unsigned char* p = der.data();
      i2d_ASN1_TYPE(t.get(), &p);
      out += core::hexEncode(der);
    }
  }
  ERR_clear_error();
  return out;
}

std::string utf8Of(const ASN1_STRING* value) {
  if (ASN1_STRING_type(value) == V_ASN1_T61STRING) {
    // Read as Latin-1, as the platform does.
    return text::latin1ToUtf8(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                                               static_cast<std::size_t>(ASN1_STRING_length(value))));
  }
  unsigned char* raw = nullptr;
  int n = ASN1_STRING_to_UTF8(&raw, value);
  detail::OpenSslMemPtr<unsigned char> out(raw);
  // A value that cannot be converted is rendered as empty text; the rendering goes on.
  if (n < 0) {
    ERR_clear_error();
    return {};
  }
  // Built with the returned length, because a value may contain NUL bytes.
  return std::string(reinterpret_cast<char*>(out.get()), static_cast<std::size_t>(n));
}

void appendHexEscape(std::string& out, unsigned char c) {
  // Room for the backslash, two digits and the closing NUL: a line feed gives \0A.
  char buf[4];
  std::snprintf(buf, sizeof buf, "\\%02X", c);
  out += buf;
}

std::string escapeRfc2253(const std::string& value) {
  std::string out;
  std::size_t lead = 0;
  while (lead < value.size() && value[lead] == ' ') ++lead;
  // Stops at lead, so in a value of blanks alone each one is still escaped once.
  std::size_t trail = value.size();
  while (trail > lead && value[trail - 1] == ' ') --trail;
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    if (c == ' ' && (i < lead || i >= trail)) {
      out += "\\ ";
    } else if (c == 0) {
      out += "\\00";
    } else if (c < 0x20 || c == 0x7F) {
      appendHexEscape(out, c);  // keeps line breaks and controls out of header and log lines
    } else if (kRfc2253Escaped.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string rfc2253Value(const Ava& ava) {
  if (ava.keyword.empty()) return hexOfValue(ava.value);
  switch (ava.tag) {
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_GENERALSTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_BMPSTRING:
      return escapeRfc2253(utf8Of(ava.value));
    // Other string types, such as NumericString or UniversalString, are shown as hex.
    default:
      return hexOfValue(ava.value);
  }
}

std::string canonicalValue(const Ava& ava) {
  // Fewer types than in rfc2253Value are shown as text. A DC stored as the IA5String "com" comes
  // out of the canonical form as dc=#1603636f6d.
  if (ava.keyword.empty() || (ava.tag != V_ASN1_PRINTABLESTRING && ava.tag != V_ASN1_UTF8STRING))
    return hexOfValue(ava.value);
  // Works on code points so that white space outside ASCII, such as U+3000, is recognised.
  std::u32string cps = text::utf8ToUtf32(utf8Of(ava.value));
  std::size_t begin = 0, end = cps.size();
  while (begin < end && text::isPlatformWhitespace(cps[begin])) ++begin;
  while (end > begin && text::isPlatformWhitespace(cps[end - 1])) --end;
  std::u32string collapsed;
  if (begin == end && !cps.empty()) {
    collapsed = U" ";  // white space only: kept, as one space
  } else {
    bool inRun = false;
    for (std::size_t i = begin; i < end; ++i) {
      if (text::isPlatformWhitespace(cps[i])) {
        // The first white space of a run writes one U+0020 and the rest write nothing, so "  A \t
        // B " is reduced to "A B".
        if (!inRun) collapsed += U' ';
        inRun = true;
      } else {
        collapsed += cps[i];
        inRun = false;
      }
    }
  }
  std::string out;
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    char32_t c = collapsed[i];
    // The range test must come before the cast: U+012C cut down to one byte would be 0x2C, a
    // comma.
    if (c < 0x80 && kCanonicalEscaped.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (i == 0 && (c == U'#' || c == U' ')) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == 0) {
      // As in the RFC 2253 form: a NUL would cut short every reader that takes the alias as a C string.
      out += "\\00";
    } else {
      // Other controls stay as they are: only what RFC 2253 requires is escaped here, and the alias
      // rule removes backslashes, so a hex escape would turn a control into two ordinary characters.
      out += text::utf32ToUtf8(std::u32string_view(&c, 1));
    }
  }
  return out;
}

// OpenSSL keeps the entries in one flat list, with a set number that tells which RDN each belongs
// to. Set numbers 0, 1, 1, 2 give three RDNs of one, two and one pairs. The RDNs are then
// reversed, while pairs within an RDN keep their order.
std::vector<std::vector<Ava>> rdnsOf(const X509_NAME* name) {
  std::vector<std::vector<Ava>> rdns;
  int last = -1;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
    int set = X509_NAME_ENTRY_set(e);
    if (rdns.empty() || set != last) rdns.emplace_back();
    last = set;
    Ava ava;
    const ASN1_OBJECT* obj = X509_NAME_ENTRY_get_object(e);
    if (const char* k = keywordOf(OBJ_obj2nid(obj))) ava.keyword = k;
    char buf[256];
    int n = OBJ_obj2txt(buf, sizeof buf, obj, 1);
    // OBJ_obj2txt returns the full length even when it had to cut the text, so n is limited to the
    // 255 characters that fit.
    ava.oid = n > 0 ? std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1))) : std::string();
    std::size_t start = 0;
    while (start <= ava.oid.size()) {
      std::size_t dot = ava.oid.find('.', start);
      if (dot == std::string::npos) dot = ava.oid.size();
      ava.oidParts.push_back(std::strtoul(ava.oid.substr(start, dot - start).c_str(), nullptr, 10));
      start = dot + 1;
    }
    ava.value = X509_NAME_ENTRY_get_data(e);
    ava.tag = ASN1_STRING_type(ava.value);
    rdns.back().push_back(ava);
  }
  std::reverse(rdns.begin(), rdns.end());
  return rdns;
}

std::string render(const X509_NAME* name, X500Principal::Format format, const char* separator) {
  std::string out;
  bool firstRdn = true;
  for (const auto& rdn : rdnsOf(name)) {
    if (!firstRdn) out += separator;
    firstRdn = false;
    struct Pair {
      const Ava* ava;
      std::string text;
      std::u16string key;  // the pair's own canonical text, compared as UTF-16 units
    };
    std::vector<Pair> pairs;
    for (const auto& ava : rdn) {
      std::string text = (ava.keyword.empty() ? ava.oid : ava.keyword) + "=" +
                         (format == X500Principal::Format::CANONICAL ? canonicalValue(ava) : rfc2253Value(ava));
      std::u16string key;
      // Upper-casing before lower-casing merges spellings that lower-casing alone keeps apart: "ß"
      // becomes "SS" and then "ss". In UTF-16 order, characters above U+FFFF come before U+E000 to
      // U+FFFF.
      if (format == X500Principal::Format::CANONICAL)
        key = text::utf8ToUtf16(text::nfkd(text::toLowerUS(text::toUpperUS(text))));
      pairs.push_back({&ava, std::move(text), std::move(key)});
    }
    if (format == X500Principal::Format::CANONICAL) {
      // Keyword pairs by the whole pair (so CN=b+CN=a gives cn=a+cn=b), then OIDs by number.
      std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.ava->keyword.empty() != b.ava->keyword.empty()) return !a.ava->keyword.empty();
        // Equal OIDs fall through to the key, which then orders them by value.
        if (a.ava->keyword.empty() && a.ava->oidParts != b.ava->oidParts) return a.ava->oidParts < b.ava->oidParts;
        return a.key < b.key;
      });
    }
    bool firstAva = true;
    for (const auto& pair : pairs) {
      if (!firstAva) out += '+';
      firstAva = false;
      out += pair.text;
    }
  }
  // pair.text is still unfolded, as the keys served just for sorting; this folds keywords and
  // values together.
  if (format == X500Principal::Format::CANONICAL) out = text::nfkd(text::toLowerUS(text::toUpperUS(out)));
  return out;
}

}  // namespace

X500Principal X500Principal::fromNative(const X509_name_st* name) {
  detail::X509NamePtr dup(X509_NAME_dup(name));
  if (!dup) throw RuntimeException("cannot copy name: " + detail::takeError());
  // Saved before the move, which leaves dup empty. The shared_ptr takes over the deleter, and
  // copies of the principal share this one name.
  X509_NAME* copy = dup.get();
  std::shared_ptr<X509_NAME> owned(std::move(dup));
  const unsigned char* der = nullptr;
  size_t len = 0;
  std::vector<std::uint8_t> bytes;
  // der points into the name, so the bytes are copied. If no encoding is available, getEncoded()
  // is empty.
  if (X509_NAME_get0_der(copy, &der, &len) == 1) bytes.assign(der, der + len);
  ERR_clear_error();
  return X500Principal(std::move(owned), std::move(bytes));
}

X500Principal X500Principal::fromDer(const std::vector<std::uint8_t>& der) {
  const unsigned char* p = der.data();
  detail::X509NamePtr name(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())));
  // d2i_X509_NAME stops after one Name, so p short of the end means trailing bytes, which are
  // refused.
  if (!name || p != der.data() + der.size())
    throw IllegalArgumentException("improperly specified input name: " + detail::takeError());
  return fromNative(name.get());
}

std::string X500Principal::getName(Format format) const { return render(name_.get(), format, ","); }

std::string X500Principal::toString() const { return render(name_.get(), Format::RFC2253, ", "); }

}  // namespace tls::platform::x509
