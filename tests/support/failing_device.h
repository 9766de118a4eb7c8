#pragma once

#include <QBuffer>

// Takes the first bytes written to it, up to a limit, then fails, as a full
// disk does.
class FailingDevice : public QBuffer
{
public:
    explicit FailingDevice(qint64 byteLimit) : m_byteLimit(byteLimit) {}

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 room = m_byteLimit - buffer().size();
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        return QBuffer::writeData(data, qMin(length, room));
    }

private:
    qint64 m_byteLimit;
};
