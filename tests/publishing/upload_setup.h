// An upload set up against the SFTP peer (tests/peers/sftp_peer.py) as the upload tests and their
// helper program run it: the peer's account and known-hosts file, and the data sent from a file.
#pragma once

#include "core/upload/publish_upload.h"

#include <QString>
#include <string>

namespace testing_support {

// The upload's settings for the peer listening on `port` with its folder at `peerFolder`, started with
// the account "--user kestrow --password Harbor-pass!472".
publishing::Settings sftpPeerSettings(int port, const QString& peerFolder);

// Sets the upload up to send `data`, from a file as the program sends the publish file; the file is
// gone on return, as the program's is once the upload has it open. False when the file cannot be
// written.
bool configureUploadOf(publishing::uploadCURL& upload, const publishing::Settings& settings, const QString& fileName,
    const std::string& data);

} // namespace testing_support
