// An upload set up against the SFTP peer (tests/peers/sftp_peer.py) as the upload tests and their
// helper program run it: the peer's account and known-hosts file.
#pragma once

#include "core/upload/publish_upload.h"

#include <QString>

namespace testing_support {

// The upload's settings for the peer listening on `port` with its folder at `peerFolder`, started with
// the account "--user kestrow --password Harbor-pass!472".
publishing::Settings sftpPeerSettings(int port, const QString& peerFolder);

} // namespace testing_support
