(defun sq (x) (* x x))
(mapcar (quote sq) (list 1 2 3))
