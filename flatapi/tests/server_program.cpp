/*
 * Starts a program as a child process with its standard input and output on pipes, and reads the
 * port from the first line the program writes, in the form "PORT <number>". The destructor closes
 * the program's input and waits for it to end, killing it if it has not. Construction that fails
 * at any step leaves port() at 0.
 */
#include "server_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace flat_test {

ServerProgram::ServerProgram(const std::string& program, const std::vector<std::string>& arguments) {
  int in[2], out[2];
  // If a pipe cannot be made, the constructor returns with pid_ at -1 and port_ at 0.
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Exit code 127 when execv fails, so the child never runs on into the parent's code.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  // The program's first line names its port.
  if (FILE* output = fdopen(out[0], "r")) {
    unsigned port = 0;
    // A first line that does not match leaves port_ at 0, the value that tells callers the start
    // failed.
    if (fscanf(output, "PORT %u", &port) == 1) port_ = uint16_t(port);
    fclose(output);
  } else {
    close(out[0]);
  }
}

ServerProgram::~ServerProgram() {
  if (input_ >= 0) close(input_);
  if (pid_ <= 0) return;
  // Polls 100 times, 20 ms apart, about two seconds in all, before killing the child and reaping
  // it.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace flat_test
