// Depth-first ordering of the views of one transfer (see view_order.h).
#include "transfer/query_translation/view_order.h"

#include <map>

#include "platform/access/access_names.h"

namespace ferrolink::accesssql {
namespace {

std::string Key(const std::string& name) { return data::FoldAccessName(name); }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const auto& n : names)
    if (Key(n) == Key(name)) return true;
  return false;
}

class Orderer {
 public:
  Orderer(const std::vector<ViewToCreate>& views, const std::vector<std::string>& queries,
          const std::vector<std::string>& server)
      : views_(views), queries_(queries), server_(server) {
    for (size_t i = 0; i < views.size(); ++i) index_.emplace(Key(views[i].name), i);
  }

  ViewOrder run() {
    state_.assign(views_.size(), State::New);
    for (size_t i = 0; i < views_.size(); ++i) visit(i);
    return std::move(result_);
  }

 private:
  enum class State { New, Visiting, Done, Refused };

  void refuse(size_t i, const std::string& why) {
    state_[i] = State::Refused;
    result_.refused.emplace_back(views_[i].name, why);
  }

  void visit(size_t i) {
    if (state_[i] != State::New) return;
    state_[i] = State::Visiting;
    path_.push_back(i);
    for (const auto& source : views_[i].sources) {
      auto sent = index_.find(Key(source));
      if (sent != index_.end()) {
        const size_t j = sent->second;
        if (state_[j] == State::Visiting) {
          std::string cycle;
          bool in = false;
          for (size_t k : path_) {
            in = in || k == j;
            if (in) cycle += views_[k].name + " -> ";
          }
          refuse(i, "the queries read each other in a circle (" + cycle + views_[j].name + ")");
          break;
        }
        visit(j);
        if (state_[j] == State::Refused) {
          refuse(i, "it reads the query " + views_[j].name + ", which cannot be sent");
          break;
        }
      } else if (Contains(queries_, source) && !Contains(server_, source)) {
        refuse(i, "it reads the query " + source + ", which is neither sent nor on the server");
        break;
      }
    }
    path_.pop_back();
    if (state_[i] == State::Visiting) {
      state_[i] = State::Done;
      result_.order.push_back(views_[i].name);
    }
  }

  const std::vector<ViewToCreate>& views_;
  const std::vector<std::string>& queries_;
  const std::vector<std::string>& server_;
  std::map<std::string, size_t> index_;
  std::vector<State> state_;
  std::vector<size_t> path_;
  ViewOrder result_;
};

}  // namespace

ViewOrder OrderViews(const std::vector<ViewToCreate>& views, const std::vector<std::string>& access_queries,
                     const std::vector<std::string>& server_objects) {
  return Orderer(views, access_queries, server_objects).run();
}

}  // namespace ferrolink::accesssql
