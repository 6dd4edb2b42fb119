#ifndef TARNWELL_TESTS_UPLOAD_LOOPBACK_SERVERS_H_
#define TARNWELL_TESTS_UPLOAD_LOOPBACK_SERVERS_H_

#include <sys/types.h>

#include <string>

namespace upload {

// A program the tests start and stop: killed with its process group when
// the object goes.
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess();

  // Starts `argv` (null-ended); its standard output goes to `output_file`.
  bool Start(const char* const argv[], const std::string& output_file);
  void Stop();

 private:
  pid_t pid_ = -1;
};

// A server program the tests start on a port of 127.0.0.1. Start gives
// false, with `problem`, when it cannot be started here.
class LoopbackServer {
 public:
  int port() const { return port_; }

 protected:
  // Starts `argv` with its output in `log` and waits until it listens on
  // port_.
  bool Launch(const char* const argv[], const std::string& log,
              std::string& problem);

  ServerProcess process_;
  int port_ = 0;
};

// OpenSSH's sshd, with a host key and a user key of its own: `home` gets
// .ssh/id_ed25519 and a known_hosts that holds the host's key. Logs in the
// user running the tests; SFTP by sshd's own server.
class SshServer : public LoopbackServer {
 public:
  bool Start(const std::string& folder, const std::string& home,
             std::string& problem);
  // The user the URL names.
  static std::string User();
};

// An FTP server (Python's pyftpdlib), with one user, "ann" with password
// "secret", whose folder is `root`.
class FtpServer : public LoopbackServer {
 public:
  bool Start(const std::string& root, const std::string& work,
             std::string& problem);
};

// vsftpd asking for TLS on the FTP port (explicit FTPS), with a
// self-signed certificate for 127.0.0.1 (`work`cert.pem); anonymous logins
// write below `root`www/. Needs root, as vsftpd does.
class FtpsServer : public LoopbackServer {
 public:
  bool Start(const std::string& root, const std::string& work,
             std::string& problem);
};

// A TCP port on 127.0.0.1 that takes connections and never answers.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
};

// Runs a shell command; true when it exits 0.
bool RunCommand(const std::string& command);

}  // namespace upload

#endif  // TARNWELL_TESTS_UPLOAD_LOOPBACK_SERVERS_H_
