#pragma once

#include <QBuffer>

// Hands its bytes over a few at a time, as a pipe or a slow disk may, so
// that fields, quotes, line ends and multi-byte characters fall across reads.
class PiecemealBuffer : public QBuffer
{
public:
    explicit PiecemealBuffer(qint64 pieceBytes) : m_pieceBytes(pieceBytes) {}

protected:
    qint64 readData(char *data, qint64 maxBytes) override
    {
        return QBuffer::readData(data, qMin(maxBytes, m_pieceBytes));
    }

private:
    qint64 m_pieceBytes;
};
