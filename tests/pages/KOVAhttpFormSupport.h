// KOVAhttpFormSupport.h - what a browser does with the pages, for the suites that reach them over
// HTTP: a request on a loopback connection with the session's cookie, the forms read from a page
// as a browser reads them (HTML entities undone, the fields it would send, in order), and a body
// encoded as a browser encodes a form.
#pragma once

#include "TestLoopback.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

/// Names and values in the order a form sends them.
using KOVAformFields = std::vector<std::pair<std::string, std::string>>;

/// What a page answered over HTTP: status, "Location" and body.
struct KOVAhttpReply {
    int Status = 0;
    std::string Location, Body;
};

/// A form of a page: its action as written (empty: the page's own URL) and the fields a press of
/// its submit button sends.
struct KOVAhtmlForm {
    std::string Action;
    KOVAformFields Fields;

    /// The value of the first field of the name; "(none)" without one.
    std::string field(const std::string& name) const {
        for (const auto& pair : Fields) {
            if (pair.first == name) {
                return pair.second;
            }
        }
        return "(none)";
    }
    /// Replaces the value of the field of the name, or adds it.
    void set(const std::string& name, const std::string& value) {
        for (auto& pair : Fields) {
            if (pair.first == name) {
                pair.second = value;
                return;
            }
        }
        Fields.emplace_back(name, value);
    }
};

/// The text with the character references and the entities &amp; &lt; &gt; &quot; &apos; undone
/// (a reference as UTF-8).
inline std::string htmlText(const std::string& html) {
    static const std::map<std::string, std::string> entities = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    std::string text;
    for (size_t at = 0; at < html.size(); ++at) {
        const size_t end = html[at] == '&' ? html.find(';', at) : std::string::npos;
        if (end == std::string::npos) {
            text += html[at];
            continue;
        }
        const std::string name = html.substr(at + 1, end - at - 1);
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            unsigned long code = std::stoul(name.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10);
            if (code < 0x80) {
                text += static_cast<char>(code);
            } else if (code < 0x800) {
                text += static_cast<char>(0xC0 | (code >> 6));
                text += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                text += static_cast<char>(0xE0 | (code >> 12));
                text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else if (entities.count(name) != 0) {
            text += entities.at(name);
        } else {
            text += html.substr(at, end - at + 1);
            at = end;
            continue;
        }
        at = end;
    }
    return text;
}

/// The attributes of a start tag (the text between "<name" and ">"), their values undone; an
/// attribute without a value ("checked") has the empty value.
inline std::map<std::string, std::string> htmlAttributes(const std::string& tag) {
    std::map<std::string, std::string> attributes;
    size_t at = tag.find(' ');
    while (at != std::string::npos && at < tag.size()) {
        while (at < tag.size() && tag[at] == ' ') {
            ++at;
        }
        const size_t nameEnd = tag.find_first_of(" =", at);
        const std::string name = tag.substr(at, nameEnd - at);
        if (nameEnd == std::string::npos || tag[nameEnd] == ' ') {
            if (!name.empty()) {
                attributes[name] = "";
            }
            at = nameEnd;
            continue;
        }
        // The pages quote every value with double quotes.
        const size_t valueEnd = tag.find('"', nameEnd + 2);
        attributes[name] = htmlText(tag.substr(nameEnd + 2, valueEnd - nameEnd - 2));
        at = valueEnd == std::string::npos ? valueEnd : valueEnd + 1;
    }
    return attributes;
}

/// The page's forms in order, with what a browser sends when the form's submit button is pressed:
/// text and hidden inputs, ticked boxes, the chosen option of each list (else its first) and the
/// named submit button.
inline std::vector<KOVAhtmlForm> htmlForms(const std::string& html) {
    std::vector<KOVAhtmlForm> forms;
    bool inForm = false;
    std::string selectName, firstOption, chosenOption;
    bool chosen = false;
    for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
        const size_t end = html.find('>', at);
        const std::string tag = html.substr(at + 1, end - at - 1);
        const std::string name = tag.substr(0, tag.find(' '));
        const auto attributes = htmlAttributes(tag);
        const auto value = [&](const char* key) {
            const auto found = attributes.find(key);
            return found == attributes.end() ? std::string() : found->second;
        };
        if (name == "form") {
            forms.push_back({value("action"), {}});
            inForm = true;
        } else if (name == "/form") {
            inForm = false;
        } else if (!inForm) {
            continue;
        } else if (name == "input" && attributes.count("name") != 0) {
            const std::string type = value("type");
            if ((type != "checkbox" && type != "radio") || attributes.count("checked") != 0) {
                forms.back().Fields.emplace_back(value("name"), value("value"));
            }
        } else if (name == "select") {
            selectName = value("name");
            firstOption.clear();
            chosen = false;
            bool first = true;
            // Options are read until the list's end.
            for (size_t option = html.find("<option", end);
                 option != std::string::npos && option < html.find("</select>", end);
                 option = html.find("<option", option + 1)) {
                const auto optionAttributes =
                    htmlAttributes(html.substr(option + 1, html.find('>', option) - option - 1));
                const std::string optionValue =
                    optionAttributes.count("value") ? optionAttributes.at("value") : "";
                if (first) {
                    firstOption = optionValue;
                    first = false;
                }
                if (optionAttributes.count("selected") != 0 && !chosen) {
                    chosenOption = optionValue;
                    chosen = true;
                }
            }
            if (!first) {
                forms.back().Fields.emplace_back(selectName, chosen ? chosenOption : firstOption);
            }
        }
    }
    return forms;
}

/// The body as a browser encodes a form (application/x-www-form-urlencoded): letters, digits and
/// "*-._" as they are, a space as "+", every other byte as "%" and two hexadecimal digits.
inline std::string formEncoded(const KOVAformFields& fields) {
    const auto encode = [](const std::string& text) {
        std::string encoded;
        for (const unsigned char byte : text) {
            if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' || byte == '_') {
                encoded += static_cast<char>(byte);
            } else if (byte == ' ') {
                encoded += '+';
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", byte);
                encoded += hex;
            }
        }
        return encoded;
    };
    std::string body;
    for (const auto& pair : fields) {
        body += (body.empty() ? "" : "&") + encode(pair.first) + "=" + encode(pair.second);
    }
    return body;
}

/// Sends the request for the target (the path after "/", with its query) to the loopback port,
/// with the session's cookie and, for a body, as a posted form; the reply, read until the server
/// closes the connection (the request asks it to). A reply that does not come within two minutes
/// fails the test rather than hang it.
inline KOVAhttpReply httpRequest(uint16_t port, const std::string& method, const std::string& target,
                                 uint64_t session, const std::string& body = "") {
    std::string request = method + " /" + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nCookie: SessionID=" + std::to_string(session) + "\r\nConnection: close\r\n";
    if (method == "POST") {
        request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    const int connection = connectLocal(port);
    EXPECT_EQ(static_cast<ssize_t>(request.size()),
              ::send(connection, request.data(), request.size(), MSG_NOSIGNAL));
    const std::string answer = receiveUntilClosed(connection, nullptr, 120);
    ::close(connection);
    KOVAhttpReply reply;
    const size_t headEnd = answer.find("\r\n\r\n");
    EXPECT_NE(std::string::npos, headEnd)
        << "no whole reply to " << method << " " << target << ": " << answer;
    if (headEnd == std::string::npos) {
        return reply;
    }
    reply.Status = std::stoi(answer.substr(answer.find(' ') + 1, 3));
    const size_t location = answer.find("\r\nLocation: ");
    if (location != std::string::npos && location < headEnd) {
        reply.Location = answer.substr(location + 12, answer.find("\r\n", location + 2) - location - 12);
    }
    reply.Body = answer.substr(headEnd + 4);
    return reply;
}
