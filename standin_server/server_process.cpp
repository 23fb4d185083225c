/*
 * Runs the server program as a child whose standard input and output are pipes, takes its port
 * from the first line it writes, and on destruction closes the input pipe and waits up to about
 * two seconds before killing it.
 */
#include "server_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace standin {

ServerProcess::ServerProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  if (pid_ < 0) {
    close(out[0]);
    return;
  }
  // The program's first line names its port.
  if (FILE* output = fdopen(out[0], "r")) {
    unsigned port = 0;
    if (std::fscanf(output, "PORT %u", &port) == 1 && port <= 0xFFFF) port_ = uint16_t(port);
    std::fclose(output);
  } else {
    close(out[0]);
  }
}

ServerProcess::~ServerProcess() {
  if (input_ >= 0) close(input_);
  if (pid_ <= 0) return;
  for (int i = 0; i < 100; ++i) {
    // Polls 100 times at 20 ms (two seconds) for the child to end on its own after seeing end of
    // input; only then is it killed and reaped.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace standin
