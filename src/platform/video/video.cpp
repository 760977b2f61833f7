#include "platform/video/video.hpp"

#include "platform/core/fileText.hpp"

#include <algorithm>
#include <cctype>

namespace vigil {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 127.0.0.0/8 written as four plain numbers.
bool loopbackIpv4(std::string_view h) {
    int parts = 0;
    while (true) {
        const auto dot = h.find('.');
        const std::string_view part = h.substr(0, dot);
        if (!allDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        h.remove_prefix(dot + 1);
    }
    return parts == 4;
}

// The host and port of an http:// address, which must be this machine. No user name is
// allowed: in "http://127.0.0.1@example.org/" the host is example.org.
bool loopbackAuthority(std::string_view authority) {
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority, port;
    if (startsWith(std::string(authority), "[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    if (!port.empty() && (port[0] != ':' || !allDigits(port.substr(1)) || port.size() > 6)) return false;
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "localhost" || lower == "[::1]" || loopbackIpv4(lower);
}

// Spaces and control characters have no place in an address; a line break would even let one
// write extra request headers.
bool plainText(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

std::string trimSlashes(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

} // namespace

std::string videoHostError(const std::string& host) {
    if (host.empty()) return {};
    if (startsWith(host, "https://")) {
        if (!plainText(host)) return "the address has spaces or control characters in it";
        if (host.size() == 8 || host[8] == '/') return "the address names no host";
        return {};
    }
    if (startsWith(host, "http://")) {
        if (!plainText(host)) return "the address has spaces or control characters in it";
        const std::string rest = host.substr(7);
        if (!loopbackAuthority(rest.substr(0, rest.find('/'))))
            return "plain http:// is only for this machine (127.0.0.1, localhost or [::1]); use https://";
        return {};
    }
    if (startsWith(host, "file://")) return {};
    if (host.find("://") != std::string::npos) return "only https://, http:// on this machine, or a folder will do";
    return {};
}

std::string videoUrl(const std::string& host, const std::string& path, const std::filesystem::path& dataDir) {
    if (host.empty()) return (dataDir / "video" / std::filesystem::path(path).relative_path()).string();
    if (host.find("://") != std::string::npos) return trimSlashes(host) + path;
    return (std::filesystem::path(host) / std::filesystem::path(path).relative_path()).string();
}

VideoAddress checkVideoAddress(const std::string& url) {
    VideoAddress a;
    a.shown = url;
    if (url.empty()) {
        a.error = "no film address";
        return a;
    }
    if (std::string why = videoHostError(url); !why.empty()) {
        a.error = why;
        return a;
    }
    if (startsWith(url, "https://") || startsWith(url, "http://")) {
        a.location = url;
        a.protocols = startsWith(url, "https://") ? "https,tls,tcp" : "http,tcp";
        return a;
    }
    // A file. The "file:" prefix keeps a name such as "concat:..." from being read as a protocol.
    std::error_code ec;
    const auto full = std::filesystem::absolute(startsWith(url, "file://") ? url.substr(7) : url, ec);
    a.location = "file:" + (ec ? url : full.string());
    a.protocols = "file";
    // The decoder opens it by name: a pipe there would hold it past every timeout.
    if (std::string why; !plainFileOrNothing(a.location.substr(5), why)) a.error = why;
    return a;
}

} // namespace vigil
