#pragma once

#include <google/protobuf/util/message_differencer.h>
#include <kcore.pb.h>

// Core messages held in provider states compare by content, so an unchanged list from the core notifies nobody.
namespace kcore {
inline bool operator==(const OutboundInfo& a, const OutboundInfo& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}
inline bool operator==(const OutboundGroupList& a, const OutboundGroupList& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}
inline bool operator==(const SystemInfo& a, const SystemInfo& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}
inline bool operator==(const CrashReport& a, const CrashReport& b) {
    return google::protobuf::util::MessageDifferencer::Equals(a, b);
}
} // namespace kcore
