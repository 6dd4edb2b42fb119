#include "upload/curl_target.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "publish/xml_text.h"
#include "upload/listing_line.h"

namespace upload {
namespace {

// A path below the target as a URL path, each part percent-encoded.
std::string UrlPath(std::string_view path) {
  std::string encoded;
  publish::AppendPercentEncodedPath(encoded, path);
  return encoded;
}

// A path in an SFTP command, in the quotes that keep its spaces.
std::string Quoted(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

bool IsPrivate(const std::string& path, std::string& problem) {
  struct stat facts;
  if (::stat(path.c_str(), &facts) != 0) return true;
  if ((facts.st_mode & 077) == 0) return true;
  problem = path +
            " can be read by others, and it holds passwords: make it "
            "yours alone with: chmod 600 " +
            path;
  return false;
}

bool Exists(const std::string& path) {
  struct stat facts;
  return ::stat(path.c_str(), &facts) == 0;
}

const char* KeyTypeName(curl_khtype type) {
  switch (type) {
    case CURLKHTYPE_RSA1:
    case CURLKHTYPE_RSA:
      return "ssh-rsa";
    case CURLKHTYPE_DSS:
      return "ssh-dss";
    case CURLKHTYPE_ECDSA:
      return "ecdsa-sha2-nistp256";
    case CURLKHTYPE_ED25519:
      return "ssh-ed25519";
    default:
      return "key";
  }
}

// One libcurl handle, its connection reused from step to step.
class CurlTarget final : public Target {
 public:
  CurlTarget(const publish::SiteSettings::PublishTarget& target,
             const std::string& home, const std::atomic<bool>& interrupted)
      : shown_(target.to), interrupted_(interrupted), home_(home) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0;
    if (initialised) {
      share_.reset(curl_share_init());
      owned_.reset(curl_easy_init());
      lister_.reset(curl_easy_init());
    }
    handle_ = owned_.get();
    // The handles share the connection and its TLS session, which each
    // file's data connection resumes.
    if (!share_ || !owned_ || !lister_ ||
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE,
                          CURL_LOCK_DATA_CONNECT) != CURLSHE_OK ||
        curl_share_setopt(share_.get(), CURLSHOPT_SHARE,
                          CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
      throw TargetError("cannot start libcurl");
    }
    std::string to = target.to;
    if (to.starts_with("sftp://")) {
      sftp_ = true;
    } else if (to.starts_with("ftps://")) {
      // TLS asked for on the FTP port (explicit), before the password goes.
      to = "ftp://" + to.substr(7);
      tls_ = true;
    }
    base_ = to;
    // The folder's path on the server, as SFTP commands take it: from the
    // root, or from the home folder for "/~/".
    const std::size_t host_end = to.find('/', to.find("://") + 3);
    folder_ = to.substr(host_end);
    if (folder_.starts_with("/~/")) folder_ = folder_.substr(3);
    host_ = to.substr(to.find("://") + 3, host_end - to.find("://") - 3);
    if (const std::size_t at = host_.rfind('@'); at != std::string::npos) {
      host_ = host_.substr(at + 1);
    }
    timeout_ = target.timeout;
    ca_file_ = target.ca_file;
    if (!sftp_) {
      netrc_ = home_ + "/.netrc";
      std::string problem;
      if (!IsPrivate(netrc_, problem)) throw TargetError(problem);
    }
  }

  std::optional<std::string> Fetch(const std::string& path) override {
    std::string body;
    Reset(base_ + UrlPath(path));
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTarget::Append);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(handle_);
    // An FTP server that cannot enter the folder has published nothing there
    // yet; a folder it may not write to fails the first file sent.
    if (code == CURLE_REMOTE_FILE_NOT_FOUND ||
        (!sftp_ && code == CURLE_REMOTE_ACCESS_DENIED)) {
      return std::nullopt;
    }
    if (code != CURLE_OK) Throw(code, "read " + path + " from");
    return body;
  }

  void Put(const std::string& path, const std::string& local) override {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(local.c_str(), "rb"),
                                               &std::fclose);
    if (!file) throw TargetError("cannot read " + local);
    std::fseek(file.get(), 0, SEEK_END);
    const long size = std::ftell(file.get());
    std::rewind(file.get());
    Send(path, [&](CURL* handle) {
      // libcurl's own reading of a FILE*.
      curl_easy_setopt(handle, CURLOPT_READDATA, file.get());
      curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                       static_cast<curl_off_t>(size));
    });
  }

  void PutText(const std::string& path, const std::string& text) override {
    std::string_view rest = text;
    Send(path, [&](CURL* handle) {
      curl_easy_setopt(handle, CURLOPT_READFUNCTION, &CurlTarget::ReadText);
      curl_easy_setopt(handle, CURLOPT_READDATA, &rest);
      curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                       static_cast<curl_off_t>(text.size()));
    });
  }

  void Remove(const std::string& path) override {
    const std::size_t slash = path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    // FTP runs a command in the folder the URL names once it is there (a
    // reused connection is still in the last one); SFTP takes full paths.
    Reset(base_ + (sftp_ ? "" : UrlPath(path.substr(0, name))));
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    Commands commands;
    commands.Add(sftp_ ? "rm " + Quoted(folder_ + path)
                       : "DELE " + path.substr(name));
    const CURLoption when = sftp_ ? CURLOPT_QUOTE : CURLOPT_POSTQUOTE;
    curl_easy_setopt(handle_, when, commands.list);
    const CURLcode code = curl_easy_perform(handle_);
    curl_easy_setopt(handle_, when, nullptr);
    if (code == CURLE_OK) return;
    long response = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &response);
    const bool gone = code == CURLE_QUOTE_ERROR &&
                      (sftp_ ? std::string_view(error_).find("No such file") !=
                                   std::string_view::npos
                             : response == 550);
    if (!gone) Throw(code, "remove " + path + " from");
  }

  std::optional<FolderFiles> ListFolder(const std::string& folder) override {
    return sftp_ ? ListSftpFolder(folder) : ListFtpFolder(folder);
  }

 private:
  // An SFTP folder's listing comes as `ls -l` lines.
  std::optional<FolderFiles> ListSftpFolder(const std::string& folder) {
    std::string body;
    Reset(base_ + UrlPath(folder));
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &CurlTarget::Append);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(handle_);
    FolderFiles files;
    if (code == CURLE_REMOTE_FILE_NOT_FOUND) return files;
    if (code == CURLE_REMOTE_ACCESS_DENIED) return std::nullopt;
    if (code != CURLE_OK) Throw(code, "list " + Shown(folder) + " of");
    for (std::string_view rest = body; !rest.empty();) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::optional<ListingLine> line =
          ParseListingLine(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (!line) return std::nullopt;  // a form this program cannot read
      if (line->type == '-') files[line->name] = line->size;
    }
    return files;
  }

  // An FTP server's listing, read by libcurl (the forms of Unix and
  // Windows servers), its entries taken one by one and never fetched.
  // "LIST -a" shows the dot-files most servers leave out; a server that
  // does not take it is asked "LIST".
  std::optional<FolderFiles> ListFtpFolder(const std::string& folder) {
    // libcurl 7.88 leaks a listing's entries on a handle that made another
    // transfer before; the listings have a handle of their own, on the same
    // connection (the handles share it).
    CURL* const lister = lister_.get();
    FolderFiles files;
    for (const char* command : {"LIST -a", "LIST"}) {
      files.clear();
      Reset(lister, base_ + UrlPath(folder) + "*");
      curl_easy_setopt(lister, CURLOPT_WILDCARDMATCH, 1L);
      curl_easy_setopt(lister, CURLOPT_CUSTOMREQUEST, command);
      curl_easy_setopt(lister, CURLOPT_CHUNK_BGN_FUNCTION,
                       &CurlTarget::TakeListed);
      curl_easy_setopt(lister, CURLOPT_CHUNK_DATA, &files);
      const CURLcode code = curl_easy_perform(lister);
      if (code == CURLE_OK) return files;
      // A folder the server cannot enter holds nothing published yet; one
      // where nothing matches holds nothing.
      if (code == CURLE_REMOTE_ACCESS_DENIED ||
          code == CURLE_REMOTE_FILE_NOT_FOUND) {
        return FolderFiles();
      }
      long response = 0;
      curl_easy_getinfo(lister, CURLINFO_RESPONSE_CODE, &response);
      if (code != CURLE_FTP_BAD_FILE_LIST && response < 400) {
        Throw(code, "list " + Shown(folder) + " of");
      }
    }
    return std::nullopt;
  }

  static long TakeListed(const void* entry, void* files, int) {
    const auto& info = *static_cast<const curl_fileinfo*>(entry);
    if (info.filetype == CURLFILETYPE_FILE &&
        (info.flags & CURLFINFOFLAG_KNOWN_SIZE)) {
      (*static_cast<FolderFiles*>(files))[info.filename] =
          static_cast<std::uint64_t>(info.size);
    }
    return CURL_CHUNK_BGN_FUNC_SKIP;
  }

  static std::string Shown(const std::string& folder) {
    return folder.empty() ? "the folder" : folder;
  }

  // A list of commands for libcurl, freed with it.
  struct Commands {
    curl_slist* list = nullptr;
    void Add(const std::string& command) {
      list = curl_slist_append(list, command.c_str());
    }
    ~Commands() { curl_slist_free_all(list); }
  };

  template <typename SetBody>
  void Send(const std::string& path, SetBody set_body) {
    const std::string part = PartPath(path);
    Reset(base_ + UrlPath(part));
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    set_body(handle_);
    // Renamed over the old file once it is all there. An SFTP server may
    // not rename over a file (OpenSSH's does not), so the old one goes
    // first: a reader may find none for that moment, never half of one.
    Commands commands;
    if (sftp_) {
      commands.Add("*rm " + Quoted(folder_ + path));
      commands.Add("rename " + Quoted(folder_ + part) + " " +
                   Quoted(folder_ + path));
    } else {
      const std::size_t slash = path.rfind('/');
      const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
      // FTP commands run in the file's folder.
      commands.Add("RNFR " + part.substr(name));
      commands.Add("RNTO " + path.substr(name));
    }
    curl_easy_setopt(handle_, CURLOPT_POSTQUOTE, commands.list);
    const CURLcode code = curl_easy_perform(handle_);
    curl_easy_setopt(handle_, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 0L);
    if (code != CURLE_OK) Throw(code, "send " + path + " to");
  }

  // Every option a step needs, set afresh on the handle of the steps (or
  // on `handle`).
  void Reset(const std::string& url) { Reset(handle_, url); }

  void Reset(CURL* handle, const std::string& url) {
    curl_easy_reset(handle);
    error_[0] = '\0';
    curl_easy_setopt(handle, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(timeout_));
    // A server that sends or takes nothing for the timeout fails the step.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(timeout_));
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlTarget::Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    if (!ca_file_.empty()) {
      curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file_.c_str());
    }
    if (sftp_) {
      curl_easy_setopt(
          handle, CURLOPT_SSH_AUTH_TYPES,
          static_cast<long>(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_AGENT));
      const std::string known_hosts = home_ + "/.ssh/known_hosts";
      curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, known_hosts.c_str());
      curl_easy_setopt(handle, CURLOPT_SSH_KEYFUNCTION, &CurlTarget::CheckKey);
      curl_easy_setopt(handle, CURLOPT_SSH_KEYDATA, this);
      for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const std::string key = home_ + "/.ssh/" + name;
        if (!Exists(key)) continue;
        curl_easy_setopt(handle, CURLOPT_SSH_PRIVATE_KEYFILE, key.c_str());
        if (Exists(key + ".pub")) {
          curl_easy_setopt(handle, CURLOPT_SSH_PUBLIC_KEYFILE,
                           (key + ".pub").c_str());
        }
        break;
      }
    } else {
      curl_easy_setopt(handle, CURLOPT_NETRC,
                       static_cast<long>(CURL_NETRC_OPTIONAL));
      curl_easy_setopt(handle, CURLOPT_NETRC_FILE, netrc_.c_str());
      if (tls_) {
        curl_easy_setopt(handle, CURLOPT_USE_SSL,
                         static_cast<long>(CURLUSESSL_ALL));
        // Servers such as vsftpd take a data connection only on the
        // control connection's TLS session, which libcurl resumes under
        // TLS 1.2 but not 1.3: there the second file would fail ("522").
        curl_easy_setopt(handle, CURLOPT_SSLVERSION,
                         static_cast<long>(CURL_SSLVERSION_TLSv1_2 |
                                           CURL_SSLVERSION_MAX_TLSv1_2));
      }
    }
  }

  [[noreturn]] void Throw(CURLcode code, const std::string& what) {
    if (code == CURLE_ABORTED_BY_CALLBACK && interrupted_) {
      throw TargetError("interrupted while about to " + what + " " + shown_);
    }
    std::string reason = host_key_problem_;
    if (reason.empty()) {
      reason = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
      if (code == CURLE_OPERATION_TIMEDOUT) {
        reason = "the server stayed silent for " + std::to_string(timeout_) +
                 " s (" + reason + ")";
      }
    }
    throw TargetError("cannot " + what + " " + shown_ + ": " + reason);
  }

  static size_t Append(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
  }

  static size_t ReadText(char* buffer, size_t size, size_t count, void* rest) {
    auto& text = *static_cast<std::string_view*>(rest);
    const size_t n = std::min(size * count, text.size());
    text.copy(buffer, n);
    text.remove_prefix(n);
    return n;
  }

  static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t,
                      curl_off_t) {
    return static_cast<CurlTarget*>(self)->interrupted_ ? 1 : 0;
  }

  // Takes only a host whose key known_hosts holds; of any other, keeps what
  // the user needs to decide.
  static int CheckKey(CURL*, const curl_khkey*, const curl_khkey* found,
                      curl_khmatch match, void* data) {
    auto& self = *static_cast<CurlTarget*>(data);
    if (match == CURLKHMATCH_OK) return CURLKHSTAT_FINE;
    const QByteArray blob =
        found->len > 0
            ? QByteArray(found->key, static_cast<qsizetype>(found->len))
            : QByteArray::fromBase64(found->key);
    const std::string fingerprint =
        std::string(KeyTypeName(found->keytype)) + " SHA256:" +
        QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
            .toBase64(QByteArray::OmitTrailingEquals)
            .toStdString();
    const std::string file = self.home_ + "/.ssh/known_hosts";
    if (match == CURLKHMATCH_MISMATCH) {
      self.host_key_problem_ =
          "the host key of " + self.host_ + " is not the one " + file +
          " holds for it (it offers " + fingerprint +
          "): its key changed, or another machine answers in its place; "
          "publish nothing there until you know which";
    } else {
      std::string host = self.host_;
      std::string port_option;
      if (const std::size_t colon = host.rfind(':');
          colon != std::string::npos && host.find(']') == std::string::npos) {
        port_option = "-p " + host.substr(colon + 1) + " ";
        host = host.substr(0, colon);
      }
      self.host_key_problem_ =
          "the host key of " + self.host_ + " is not in " + file + " (" +
          fingerprint +
          "): make sure that is the server's key, then add it with: "
          "ssh-keyscan " +
          port_option + host + " >> " + file;
    }
    return CURLKHSTAT_REJECT;
  }

  // Freed however the constructor or the object ends, the handles before
  // the connections they share.
  std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)> share_{
      nullptr, &curl_share_cleanup};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> owned_{
      nullptr, &curl_easy_cleanup};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> lister_{
      nullptr, &curl_easy_cleanup};
  CURL* handle_ = nullptr;  // owned_, for every step but listings
  const std::string shown_;
  const std::atomic<bool>& interrupted_;
  const std::string home_;
  std::string base_;
  std::string folder_;
  std::string host_;
  std::string netrc_;
  std::string ca_file_;
  int timeout_ = 30;
  bool sftp_ = false;
  bool tls_ = false;
  std::string host_key_problem_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

std::unique_ptr<Target> OpenCurlTarget(
    const publish::SiteSettings::PublishTarget& target, const std::string& home,
    const std::atomic<bool>& interrupted) {
  return std::make_unique<CurlTarget>(target, home, interrupted);
}

}  // namespace upload
