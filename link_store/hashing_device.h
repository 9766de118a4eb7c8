#pragma once

#include <QIODevice>

#include <memory>

// XXH3's 64-bit hash, the same on every machine, build and run, so that a
// value kept in a file names the same bytes at a later start.
namespace ContentHash {
quint64 of(QByteArrayView bytes);
}

// Reads from or writes to another device, hashing the bytes that pass, so
// that a file is fingerprinted in the same pass that reads or writes it: the
// hash of() gives, however the bytes come.
class HashingDevice : public QIODevice {
public:
    explicit HashingDevice(QIODevice &inner);
    ~HashingDevice() override;

    qint64 size() const override { return m_inner.size(); }

    quint64 hash() const;
    qint64 bytesPassed() const { return m_passed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    qint64 passed(const char *data, qint64 size);

    QIODevice &m_inner;
    struct State;
    const std::unique_ptr<State> m_state;
    qint64 m_passed = 0;
};
