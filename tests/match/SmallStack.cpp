// A thread with a chosen stack size: std::thread offers no way to set it.
#include "tests/match/SmallStack.h"

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace morvane::test {

namespace {

struct Job {
  const std::function<void()>* body;
  std::exception_ptr failure;
};

void* RunJob(void* raw) {
  auto* job = static_cast<Job*>(raw);
  try {
    (*job->body)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

void Check(int result, const char* what) {
  if (result != 0) throw std::runtime_error(std::string(what) + " failed: " + std::to_string(result));
}

}  // namespace

void RunOnSmallStack(const std::function<void()>& body, std::size_t stackBytes) {
  Job job{&body, nullptr};
  pthread_attr_t attr;
  Check(pthread_attr_init(&attr), "pthread_attr_init");
  int set = pthread_attr_setstacksize(&attr, stackBytes);
  if (set != 0) {
    pthread_attr_destroy(&attr);
    Check(set, "pthread_attr_setstacksize");
  }
  // thread is read only once pthread_create has set it.
  pthread_t thread;
  int created = pthread_create(&thread, &attr, RunJob, &job);
  pthread_attr_destroy(&attr);
  Check(created, "pthread_create");
  Check(pthread_join(thread, nullptr), "pthread_join");
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace morvane::test
