#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <exception>

namespace zelvio {

// The observable side of an asynchronous list: loading, loaded, or failed with an error. The list itself stays in
// C++ (see VaultListNotifier); QML sees only the state, the size and the error's description.
class ListNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read the lists from AppState")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY changed)

public:
    enum Status { Loading, Loaded, Failed };
    Q_ENUM(Status)

    Status status() const { return status_; }
    // Items of the list published last (kept while a commit shows loading); 0 when there is none.
    int count() const { return count_; }
    // The full description of the error of a failed list, empty otherwise.
    QString errorDescription() const { return errorDescription_; }
    std::exception_ptr error() const { return error_; }

signals:
    void changed();

protected:
    using QObject::QObject;
    void setState(Status status, int count, std::exception_ptr error);

private:
    Status status_ = Loading;
    int count_ = 0;
    std::exception_ptr error_;
    QString errorDescription_;
};

}  // namespace zelvio
