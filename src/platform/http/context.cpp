/*
 * Implements cancellation, deadlines and value lookup over a tree of shared nodes. Each node keeps
 * its parent alive, while a parent only watches its cancelable children, so an end travels down
 * through Finish and lookups travel up. A deadline is noticed when somebody asks: Err and WaitFor
 * go through Poll, and a background thread polls contexts that have callbacks. Finish runs
 * callbacks and visits children with no lock held. Where two locks nest, the node's mutex is taken
 * before the timer's.
 */
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/http/http.h"

namespace platform::http {

using Clock = std::chrono::steady_clock;

// One node of a context tree. A value node only carries a value; a
// cancelable node also carries the end state that its descendants share.
struct Context::State {
  std::shared_ptr<State> parent;
  bool has_value = false;
  int key = 0;
  std::any value;

  bool cancelable = false;
  std::optional<Clock::time_point> deadline;
  std::mutex mu;
  std::condition_variable ended;
  error err;
  int next_id = 1;
  std::map<int, std::function<void()>> callbacks;
  // Weak, since each child already holds its parent; strong links both ways would keep the nodes
  // alive for ever.
  std::vector<std::weak_ptr<State>> children;
  bool timer_armed = false;
};

namespace {

using State = Context::State;

const error& Canceled() {
  static const error err = error::New("context canceled");
  return err;
}

const error& DeadlineExceeded() {
  static const error err = error::New("context deadline exceeded");
  return err;
}

// The nearest node that can end, or null for a context that never ends.
std::shared_ptr<State> Canceler(std::shared_ptr<State> state) {
  while (state && !state->cancelable) state = state->parent;
  return state;
}

// Ends `state` and its descendants with `err`, unless it has ended already.
void Finish(const std::shared_ptr<State>& state, const error& err) {
  std::map<int, std::function<void()>> callbacks;
  std::vector<std::weak_ptr<State>> children;
  {
    std::lock_guard<std::mutex> lock(state->mu);
    // The first end wins: a cancel after a deadline, or a second cancel, changes nothing and runs
    // no callback twice.
    if (state->err) return;
    state->err = err;
    // Taken out under the lock but run after its release, so a callback may call Err or
    // Unsubscribe on this context without deadlocking.
    callbacks.swap(state->callbacks);
    children.swap(state->children);
  }
  state->ended.notify_all();
  for (auto& [id, f] : callbacks) f();
  for (auto& weak : children) {
    if (auto child = weak.lock()) Finish(child, err);
  }
}

// The end state of a cancelable node; a passed deadline ends it here.
error Poll(const std::shared_ptr<State>& state) {
  {
    std::lock_guard<std::mutex> lock(state->mu);
    if (state->err || !state->deadline || Clock::now() < *state->deadline) return state->err;
  }
  // Finish locks the mutex itself, so it must be free here. The error is read again because a
  // concurrent cancel may have won.
  Finish(state, DeadlineExceeded());
  std::lock_guard<std::mutex> lock(state->mu);
  return state->err;
}

// Ends contexts whose deadline passes while someone waits on OnDone. One
// process-wide thread, started by the first such wait; it is never joined
// because it may be needed until the process ends.
class DeadlineTimer {
 public:
  static DeadlineTimer& Get() {
    static DeadlineTimer* timer = new DeadlineTimer();
    return *timer;
  }

  void Arm(Clock::time_point when, std::weak_ptr<State> state) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      due_.emplace(when, std::move(state));
    }
    changed_.notify_one();
  }

 private:
  DeadlineTimer() {
    std::thread([this] { Loop(); }).detach();
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (due_.empty()) {
        changed_.wait(lock);
        continue;
      }
      auto first = due_.begin();
      if (Clock::now() < first->first) {
        changed_.wait_until(lock, first->first);
        continue;
      }
      std::weak_ptr<State> weak = std::move(first->second);
      due_.erase(first);
      // Released because Poll may run callbacks, and one that calls OnDone on another context with
      // a deadline would lock mu_ again in Arm.
      lock.unlock();
      if (auto state = weak.lock()) Poll(state);
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::weak_ptr<State>> due_;
};

}  // namespace

Context::Context() = default;

Context Context::Background() { return Context(); }

std::pair<Context, std::function<void()>> Context::WithCancel(const Context& parent) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  state->cancelable = true;
  if (auto above = Canceler(parent.state_)) {
    error ended = Poll(above);
    if (!ended) {
      std::lock_guard<std::mutex> lock(above->mu);
      // The parent may have ended since Poll. Finish empties the child list under this same lock,
      // so a child added after that would never hear of the end.
      ended = above->err;
      if (!ended) {
        std::erase_if(above->children, [](const auto& weak) { return weak.expired(); });
        above->children.push_back(state);
        state->deadline = above->deadline;
      }
    }
    if (ended) Finish(state, ended);
  }
  return {Context(state), [state] { Finish(state, Canceled()); }};
}

std::pair<Context, std::function<void()>> Context::WithTimeout(const Context& parent,
                                                               std::chrono::nanoseconds d) {
  auto [ctx, cancel] = WithCancel(parent);
  auto when = Clock::now() + std::chrono::duration_cast<Clock::duration>(d);
  {
    std::lock_guard<std::mutex> lock(ctx.state_->mu);
    // A child can only shorten the deadline: 3600 s under a parent with 20 ms left keeps the 20
    // ms.
    if (!ctx.state_->deadline || when < *ctx.state_->deadline) ctx.state_->deadline = when;
  }
  // Makes a zero or negative timeout end the context before it is returned.
  Poll(ctx.state_);
  return {ctx, cancel};
}

Context Context::WithValue(const Context& parent, int key, std::any value) {
  auto state = std::make_shared<State>();
  state->parent = parent.state_;
  state->has_value = true;
  state->key = key;
  state->value = std::move(value);
  return Context(state);
}

error Context::Err() const {
  auto canceler = Canceler(state_);
  return canceler ? Poll(canceler) : nullptr;
}

std::optional<std::any> Context::Value(int key) const {
  for (auto state = state_; state; state = state->parent) {
    if (state->has_value && state->key == key) return state->value;
  }
  return std::nullopt;
}

int Context::OnDone(std::function<void()> f) const {
  auto canceler = Canceler(state_);
  if (!canceler) return 0;
  if (!Poll(canceler)) {
    std::lock_guard<std::mutex> lock(canceler->mu);
    // Checked again under the lock: an end since Poll has already taken the callbacks and would
    // miss this one.
    if (!canceler->err) {
      int id = canceler->next_id++;
      canceler->callbacks.emplace(id, std::move(f));
      if (canceler->deadline && !canceler->timer_armed) {
        canceler->timer_armed = true;
        DeadlineTimer::Get().Arm(*canceler->deadline, canceler);
      }
      return id;
    }
  }
  // Already ended, so f runs in the caller's thread with no lock held. The 0 returned matches no
  // stored callback, since ids start at 1.
  f();
  return 0;
}

// Does not wait: a callback that Finish has already taken may still run after this returns.
void Context::Unsubscribe(int id) const {
  if (auto canceler = Canceler(state_)) {
    std::lock_guard<std::mutex> lock(canceler->mu);
    canceler->callbacks.erase(id);
  }
}

bool Context::WaitFor(std::chrono::nanoseconds timeout) const {
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
  auto canceler = Canceler(state_);
  if (!canceler) {
    std::this_thread::sleep_until(until);
    return false;
  }
  {
    std::unique_lock<std::mutex> lock(canceler->mu);
    // A 10 s wait on a context with 50 ms left wakes at the deadline, and the Poll below then
    // records the end and returns true.
    if (canceler->deadline && *canceler->deadline < until) until = *canceler->deadline;
    canceler->ended.wait_until(lock, until, [&] { return static_cast<bool>(canceler->err); });
  }
  return static_cast<bool>(Poll(canceler));
}

}  // namespace platform::http
