// The 8.3 name rules and alias assignment of one directory's table.
#include "pc/drive/names.h"

#include <algorithm>

#include "pc/drive/cp437.h"

namespace pc::drive::detail {

bool valid_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    if (c >= 0x80) return true;
    return std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) !=
           std::string_view::npos;
}

bool valid_83(std::string_view name) {
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    for (char c : base)
        if (!valid_char(static_cast<unsigned char>(c))) return false;
    for (char c : ext)
        if (!valid_char(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string fold(std::string_view name) {
    std::string s(name);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

namespace {

// Spaces and dots dropped, a-z folded, other invalid characters "_", at most max kept.
std::string clean(std::string_view part, std::size_t max) {
    std::string out;
    for (char ch : part) {
        if (out.size() == max) break;
        if (ch == ' ' || ch == '.') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        out.push_back(valid_char(static_cast<unsigned char>(ch)) ? ch : '_');
    }
    return out;
}

}  // namespace

alias_stem stem_of(std::string_view name) {
    std::size_t first = name.find_first_not_of('.');
    name = first == std::string_view::npos ? std::string_view() : name.substr(first);
    std::size_t dot = name.rfind('.');
    alias_stem stem;
    if (dot == std::string_view::npos) {
        stem.base = clean(name, 6);
    } else {
        stem.base = clean(name.substr(0, dot), 6);
        stem.ext = clean(name.substr(dot + 1), 3);
    }
    return stem;
}

std::string alias_name(const alias_stem& stem, std::uint32_t n) {
    std::string tail = "~" + std::to_string(n);
    if (tail.size() > 8) return {};
    std::string name = stem.base.substr(0, 8 - tail.size()) + tail;
    if (!stem.ext.empty()) name += "." + stem.ext;
    return name;
}

void add_name(dir_names& t, const std::string& host, const std::string& dos) {
    auto& n = t.by_host[host];
    n.dos = dos;
    n.seen = t.generation;
    t.by_dos[dos] = host;
}

void drop_name(dir_names& t, const std::string& host) {
    auto it = t.by_host.find(host);
    if (it == t.by_host.end()) return;
    t.by_dos.erase(it->second.dos);
    t.by_host.erase(it);
    t.next_n.clear();  // a freed alias may be the lowest free one again
}

void update_names(dir_names& t, const std::vector<std::string>& hosts,
                  std::vector<const std::string*>& dos_out) {
    const std::uint64_t gen = ++t.generation;
    dos_out.assign(hosts.size(), nullptr);
    std::vector<std::size_t> fresh;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        auto it = t.by_host.find(hosts[i]);
        if (it == t.by_host.end()) {
            fresh.push_back(i);
        } else if (it->second.seen != gen) {
            it->second.seen = gen;
            ++kept;
        }
    }
    if (kept != t.by_host.size()) {  // some host names are gone: free their DOS names
        for (auto it = t.by_host.begin(); it != t.by_host.end();) {
            if (it->second.seen != gen) {
                t.by_dos.erase(it->second.dos);
                it = t.by_host.erase(it);
            } else {
                ++it;
            }
        }
        t.next_n.clear();
    }
    if (!fresh.empty()) {
        std::sort(fresh.begin(), fresh.end(),
                  [&](std::size_t a, std::size_t b) { return hosts[a] < hosts[b]; });
        fresh.erase(std::unique(fresh.begin(), fresh.end(),
                                [&](std::size_t a, std::size_t b) { return hosts[a] == hosts[b]; }),
                    fresh.end());
        std::vector<std::string> shown(fresh.size());
        std::vector<std::size_t> need_alias;
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            shown[k] = to_cp437(hosts[fresh[k]]);
            std::string as_itself = fold(shown[k]);
            if (valid_83(as_itself) && !t.by_dos.count(as_itself))
                add_name(t, hosts[fresh[k]], as_itself);
            else
                need_alias.push_back(k);
        }
        for (std::size_t k : need_alias) {
            alias_stem stem = stem_of(shown[k]);
            std::string key = stem.base + "." + stem.ext;
            std::uint32_t& n = t.next_n.try_emplace(key, 1).first->second;
            std::string alias;
            for (;; ++n) {
                alias = alias_name(stem, n);
                if (alias.empty() || !t.by_dos.count(alias)) break;
            }
            if (alias.empty()) continue;  // no eight-character alias left: not on the drive
            add_name(t, hosts[fresh[k]], alias);
            ++n;
        }
    }
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        auto it = t.by_host.find(hosts[i]);
        if (it != t.by_host.end()) dos_out[i] = &it->second.dos;
    }
}

}  // namespace pc::drive::detail
