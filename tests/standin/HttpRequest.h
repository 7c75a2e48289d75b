#pragma once
// One plain HTTP request to the stand-in for its tests: GET, or POST of a body, with Basic
// credentials and a session header when given; the status, the body and any session it opened.
//
//     Reply r = request(server.base() + "qlxJsSDO", {}, "DEMO:demo");   // r.session: the new token
#include <curl/curl.h>

#include <string>

namespace standin_test {

struct Reply {
    long status = 0;
    std::string body;
    std::string session;  // the X-Qlx-Session header of the reply, if any
};

inline size_t collectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

inline size_t collectSession(char* data, size_t size, size_t count, void* user) {
    const std::string line(data, size * count);
    if (line.rfind("X-Qlx-Session: ", 0) == 0) *static_cast<std::string*>(user) = line.substr(15, 64);
    return size * count;
}

// `from`: the loopback address the request is sent from ("127.0.0.2"), else the default.
inline Reply request(const std::string& url, const std::string& post = {}, const char* userpwd = nullptr,
                     const std::string& session = {}, const char* from = nullptr) {
    Reply r;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collectSession);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.session);
    if (!post.empty()) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, post.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(post.size()));
    }
    if (userpwd) curl_easy_setopt(c, CURLOPT_USERPWD, userpwd);
    if (from) curl_easy_setopt(c, CURLOPT_INTERFACE, from);
    struct curl_slist* headers = nullptr;
    const std::string h = "X-Qlx-Session: " + session;
    if (!session.empty()) headers = curl_slist_append(headers, h.c_str());
    if (post.rfind("QLX1\n", 0) == 0) headers = curl_slist_append(headers, "Content-Type: application/x-qlx");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return r;
}

}  // namespace standin_test
