type
  TDay = (Mon, Tue, Wed);
  TDays = set of TDay;
  TPt = record x, y: Integer; tag: string; end;
var
  a: array of TPt; m: array[1..2, 0..3] of Byte; d: TDays; p: TPt; i: Integer;
begin
  SetLength(a, 3);
  for i := 0 to High(a) do begin a[i].x := i; a[i].tag := Chr(65 + i); end;
  p := a[1]; p.x := 9;
  with a[2] do y := x * 2;
  m[2, 3] := 255; d := [Mon, Wed]; Include(d, Tue);
  if Tue in d then WriteLn(a[1].x, p.x, a[2].y, m[2][3], Ord(High(TDay)));
end.
